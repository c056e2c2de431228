// The dispatcher's argument reading over every command of the table: whatever JSON the page
// sends, reading either yields exactly the values the def asks for, typed and in order, or the
// "invalid args" text naming the first key that is missing or of the wrong kind. Never throws.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bridge/dispatcher.hpp"
#include "check.hpp"

namespace {

using zb::ArgKind;
using zb::Json;

bool fits(ArgKind kind, const Json& v) {
  switch (kind) {
    case ArgKind::Text: return v.is_string();
    case ArgKind::Number: return v.is_number();
    case ArgKind::Flag: return v.is_boolean();
  }
  return false;
}

void check_def(const zb::CommandDef& def, const Json& args) {
  const zb::Result<zb::Args> read = zb::read_args(def, args);

  // The first key, in the def's order, that cannot be read.
  const zb::ArgSpec* first_bad = nullptr;
  for (const zb::ArgSpec& arg : def.args) {
    const std::string key(arg.key);
    if (!args.is_object() || !args.contains(key) || !fits(arg.kind, args.at(key))) {
      first_bad = &arg;
      break;
    }
  }

  if (first_bad) {
    ZB_FUZZ_CHECK(!read.ok());
    const std::string prefix =
        "invalid args `" + std::string(first_bad->key) + "` for command `" + std::string(def.name) + "`: ";
    ZB_FUZZ_CHECK(read.error().starts_with(prefix));
    return;
  }

  ZB_FUZZ_CHECK(read.ok());
  const zb::Args& values = read.value();
  for (std::size_t i = 0; i < def.args.size(); ++i) {
    const Json& v = args.at(std::string(def.args[i].key));
    // A value of another kind than the def's would throw here.
    switch (def.args[i].kind) {
      case ArgKind::Text: ZB_FUZZ_CHECK(values.text(i) == v.get<std::string>()); break;
      case ArgKind::Number: ZB_FUZZ_CHECK(values.number(i) == v.get<double>()); break;
      case ArgKind::Flag: ZB_FUZZ_CHECK(values.flag(i) == v.get<bool>()); break;
    }
  }
  // Nothing beyond the def's arguments is carried along.
  bool beyond = true;
  try {
    (void)values.flag(def.args.size());
  } catch (const std::out_of_range&) {
    beyond = false;
  }
  ZB_FUZZ_CHECK(!beyond);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Json args = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return 0;
  for (const zb::CommandDef* def : zb::all_commands()) check_def(*def, args);
  return 0;
}
