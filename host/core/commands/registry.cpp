// The table of every command the pages may call, in the documented order.
#include "bridge/command.hpp"

namespace zb {
namespace commands {
// The definitions sit in the commands' own files, which no header announces, so these declarations
// are what lets the table name them. A const object at namespace scope is private to its file by
// default, which is why each definition repeats `extern`: without it the entry here would compile
// and then fail to link. Type, name and namespace have to agree on both sides.
extern const CommandDef splash_done;
extern const CommandDef close_splash;
extern const CommandDef set_ui_mode;
extern const CommandDef set_bar_width;
extern const CommandDef restore_bar;
extern const CommandDef get_bar_position;
extern const CommandDef set_bar_position;
extern const CommandDef bar_area;
extern const CommandDef toggle_always_on_top;
extern const CommandDef minimize_window;
extern const CommandDef window_control;
extern const CommandDef close_window;
extern const CommandDef get_config;
extern const CommandDef open_app;
extern const CommandDef open_url;
extern const CommandDef app_icon;
extern const CommandDef get_system_stats;
extern const CommandDef get_weather;
extern const CommandDef set_autostart;
extern const CommandDef get_autostart;
extern const CommandDef set_edge_reservation;
extern const CommandDef search_apps;
extern const CommandDef launch_app;
extern const CommandDef open_results;
extern const CommandDef close_results;
extern const CommandDef results_room;
extern const CommandDef set_window_colour;
extern const CommandDef set_global_shortcut;
extern const CommandDef return_focus;
extern const CommandDef get_suggestions;
extern const CommandDef calculate;
extern const CommandDef copy_text;
extern const CommandDef session_actions;
extern const CommandDef session_action;
extern const CommandDef search_windows;
extern const CommandDef activate_window;
extern const CommandDef search_files;
extern const CommandDef open_file;
extern const CommandDef show_in_folder;
extern const CommandDef record_choice;
extern const CommandDef forget_choices;
extern const CommandDef rank_names;
extern const CommandDef launch_app_action;
extern const CommandDef app_program;
extern const CommandDef get_compositing;
}  // namespace commands

// Hands out a read-only view of pointers to the definitions, so no CommandDef is copied and a
// caller sees the very objects the command files define. Building the table takes addresses
// without reading the objects, so it does not depend on which file's objects are initialised
// first.
std::span<const CommandDef* const> all_commands() {
  // Static because the returned span only points at this array; an ordinary local would leave it
  // dangling. A declaration above does not register anything: a command left out here still
  // compiles but is absent from the span. Nothing here checks for an entry listed twice.
  static const CommandDef* const kTable[] = {
      &commands::splash_done,
      &commands::close_splash,
      &commands::set_ui_mode,
      &commands::set_bar_width,
      &commands::restore_bar,
      &commands::get_bar_position,
      &commands::set_bar_position,
      &commands::bar_area,
      &commands::toggle_always_on_top,
      &commands::minimize_window,
      &commands::window_control,
      &commands::close_window,
      &commands::get_config,
      &commands::open_app,
      &commands::open_url,
      &commands::app_icon,
      &commands::get_system_stats,
      &commands::get_weather,
      &commands::set_autostart,
      &commands::get_autostart,
      &commands::set_edge_reservation,
      &commands::search_apps,
      &commands::launch_app,
      &commands::open_results,
      &commands::close_results,
      &commands::results_room,
      &commands::set_window_colour,
      &commands::set_global_shortcut,
      &commands::return_focus,
      &commands::get_suggestions,
      &commands::calculate,
      &commands::copy_text,
      &commands::session_actions,
      &commands::session_action,
      &commands::search_windows,
      &commands::activate_window,
      &commands::search_files,
      &commands::open_file,
      &commands::show_in_folder,
      &commands::record_choice,
      &commands::forget_choices,
      &commands::rank_names,
      &commands::launch_app_action,
      &commands::app_program,
      &commands::get_compositing,
  };
  // The span takes its length from the array's type, now 45, so a new entry needs no count changed
  // and no null end marker.
  return kTable;
}

}  // namespace zb
