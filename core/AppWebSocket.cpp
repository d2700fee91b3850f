/*
 * Sends one binary message, first passing the caller's own buffer through encryption if asked; a
 * failed send is only logged.
 */
#include "core/App.h"
#include "core/BoxKorvoDll.h"
#include "core/GameLog.h"

namespace korvo {

void App::SendMsgToWebSocket(net::WebSocket& ws, std::vector<uint8_t>& data, bool bencrypt) {
  if (bencrypt) BoxKorvoDll::EncryptNet(data);
  if (!ws.SendBinary(data)) GameLog::Error("SendMsgToWebSocket: the WebSocket is not open");
}

}  // namespace korvo
