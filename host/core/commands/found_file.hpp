#pragma once
// The commands that act on a file a file search answered ("open_file", "show_in_folder"):
// one order of checks, then the finder's action.
#include <string>

#include "bridge/command.hpp"
#include "services/file_search.hpp"

namespace zb::commands {

/// The path checked (`kInvalidFilePath`), the finder present (`kNoFileFinder`), the path one
/// the latest file search answered or was typed for (`kFileNotFound`), a launch taken from the
/// shared budget (each starts a program), then `act` on the finder with the path.
inline Answer act_on_found_file(const Args& args, CommandContext& ctx, Status (FileFinder::*act)(const std::string&)) {
  const std::optional<std::string> path = services::validate_file_path(args.text(0));
  if (!path) return make_error(std::string(services::kInvalidFilePath));
  if (!ctx.services.found_files) return make_error(std::string(services::kNoFileFinder));
  // Only what the person was shown: a page script naming any other file of the disk opens none.
  if (!ctx.state.was_found(*path)) return make_error(std::string(services::kFileNotFound));
  if (!ctx.state.take_launch()) return make_error(std::string(kTooManyLaunches));
  if (Status st = (ctx.services.found_files->*act)(*path); !st) return make_error(st.error());
  return Json(nullptr);
}

}  // namespace zb::commands
