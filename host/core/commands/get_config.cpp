// "get_config": the product and version, in that order and nothing else.
#include "bridge/command.hpp"
#include "config.hpp"

namespace zb::commands {
namespace {
Answer body(const Args&, CommandContext&) {
  const AppIdentity& id = app_configuration().identity;
  Json out = Json::object();
  out["product"] = std::string(id.app_name);
  out["version"] = std::string(id.version);
  return out;
}
}  // namespace
extern const CommandDef get_config{"get_config", {}, Mode::Sync, body};
}  // namespace zb::commands
