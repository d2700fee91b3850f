/*
 * Turns a start-up step code into the text used for it in the report, by looking it up in a table
 * indexed by the code's number.
 */
#include "startup/enGameInitReportType.h"

#include <array>

namespace korvo {

std::string ToString(enGameInitReportType type) {
  // Order matters: a name's position is its enumerator's value, so load_end = 29 reads the
  // thirtieth entry.
  static constexpr std::array<const char*, 31> kNames = {
      "none",        "start",        "load_server",   "load_server_end", "adult_quit",
      "init_sdk",    "sdk_init_end", "check_apk",     "apk_update",      "apk_start",
      "dlc_start",   "check_dlc",    "dlc_update",    "dlc_start_auto",  "dlc_start_click",
      "dlc_loaded",  "dlc_merge",    "dlc_end",       "main_end",        "logic_start",
      "show_login",  "login_result", "load_start",    "get_server_ip",   "start_connect",
      "connect_res", "user_auth",    "user_auth_res", "role_data",       "load_end",
      "home"};
  auto value = static_cast<int32_t>(type);
  if (value >= 0 && value < static_cast<int32_t>(kNames.size())) return kNames[value];
  return std::to_string(value);
}

}  // namespace korvo
