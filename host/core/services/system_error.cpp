/*
 * Appends the code in decimal to the message, which is kept unchanged.
 */
#include "services/system_error.hpp"

namespace zb::services {

std::string system_error_text(std::string_view message, int code) {
  std::string out(message);
  out += " (os error ";
  out += std::to_string(code);
  out += ')';
  return out;
}

}  // namespace zb::services
