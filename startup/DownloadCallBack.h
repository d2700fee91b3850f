#pragma once
// The handler a finished download calls, generic in its one argument; the app installer uses
// it with the saved file's path.

#include <functional>

namespace korvo {

template <class T>
using DownloadCallBack = std::function<void(T)>;

}  // namespace korvo
