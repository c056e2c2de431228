#pragma once
// The desktop's clipboard through GTK: the program owns the selection and serves its text to
// whoever pastes.
#include <memory>

#include "ports/calculator.hpp"

namespace zb::linux_platform {

std::unique_ptr<Clipboard> make_gtk_clipboard();

}  // namespace zb::linux_platform
