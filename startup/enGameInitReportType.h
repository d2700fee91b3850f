#pragma once
// Start-up step codes of the start-up report.

#include <cstdint>
#include <string>

namespace korvo {

enum class enGameInitReportType : int32_t {
  none = 0,
  start = 1,
  load_server = 2,
  load_server_end = 3,
  adult_quit = 4,
  init_sdk = 5,
  sdk_init_end = 6,
  check_apk = 7,
  apk_update = 8,
  apk_start = 9,
  dlc_start = 10,
  check_dlc = 11,
  dlc_update = 12,
  dlc_start_auto = 13,
  dlc_start_click = 14,
  dlc_loaded = 15,
  dlc_merge = 16,
  dlc_end = 17,
  main_end = 18,
  logic_start = 19,
  show_login = 20,
  login_result = 21,
  load_start = 22,
  get_server_ip = 23,
  start_connect = 24,
  connect_res = 25,
  user_auth = 26,
  user_auth_res = 27,
  role_data = 28,
  load_end = 29,
  home = 30,
};

// The enumerator's name ("start"); the number's decimal text for a value without a name.
std::string ToString(enGameInitReportType type);

}  // namespace korvo
