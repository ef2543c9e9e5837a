#include "core/command_table.h"

#include <future>
#include <memory>

#include "android/android_options_commands.h"
#include "library/add_files.h"
#include "library/build_commands.h"
#include "library/clipboard_commands.h"
#include "library/drop_files.h"
#include "library/open_commands.h"
#include "library/project_commands.h"
#include "library/setup_info.h"

namespace pelk {

namespace {

// Arguments are taken in the order the page's table lists them, so the first one missing
// is the one reported.
#define TAKE(var, expr)                              \
  auto var = (expr);                                 \
  if (!var) return std::move(var).take_error();

Result<json::Value> null_or(Status s) {
  if (!s) return std::move(s).take_error();
  return json::Value();
}

Result<json::Value> cmd_get_setup_info(App&, const CommandArgs&) { return get_setup_info(); }

Result<json::Value> cmd_list_projects(App& app, const CommandArgs&) { return list_projects(app); }

Result<json::Value> cmd_create_project(App& app, const CommandArgs& args) {
  TAKE(name, args.string("name"));
  TAKE(start, args.optional_string("startBuild"));
  return project_summary_result(create_project(app, name.value(), start.value()));
}

Result<json::Value> cmd_rename_project(App& app, const CommandArgs& args) {
  TAKE(old_name, args.string("oldName"));
  TAKE(new_name, args.string("newName"));
  return project_summary_result(rename_project(app, old_name.value(), new_name.value()));
}

Result<json::Value> cmd_delete_project(App& app, const CommandArgs& args) {
  TAKE(name, args.string("name"));
  return null_or(delete_project(app, name.value()));
}

Result<std::string> cmd_list_builds(App& app, const CommandArgs& args) {
  TAKE(project, args.string("project"));
  return list_builds(app, project.value());
}

Result<json::Value> cmd_delete_build(App& app, const CommandArgs& args) {
  TAKE(project, args.string("project"));
  TAKE(id, args.string("id"));
  return null_or(delete_build(app, project.value(), id.value()));
}

Result<json::Value> cmd_create_manual_build(App& app, const CommandArgs& args) {
  TAKE(project, args.string("project"));
  auto meta = create_manual_build(app, project.value());
  if (!meta) return std::move(meta).take_error();
  return serialize_build_meta(meta.value());
}

Result<json::Value> cmd_read_log(App& app, const CommandArgs& args) {
  TAKE(project, args.string("project"));
  TAKE(id, args.string("id"));
  auto text = read_log(app, project.value(), id.value());
  if (!text) return std::move(text).take_error();
  return json::Value(std::move(text).value());
}

Result<json::Value> cmd_set_note(App& app, const CommandArgs& args) {
  TAKE(project, args.string("project"));
  TAKE(id, args.string("id"));
  TAKE(note, args.string("note"));
  return null_or(update_note(app, project.value(), id.value(), note.value()));
}

Result<json::Value> cmd_open_path(App& app, const CommandArgs& args) {
  TAKE(project, args.optional_string("project"));
  TAKE(id, args.optional_string("id"));
  TAKE(rel, args.optional_string("rel"));
  TAKE(reveal, args.boolean("reveal"));
  return null_or(show_in_explorer(app, project.value(), id.value(), rel.value(), reveal.value()));
}

Result<json::Value> cmd_open_text(App&, const CommandArgs& args) {
  TAKE(text, args.borrowed_string("text"));
  TAKE(name, args.string("name"));
  return null_or(open_text(text.value(), name.value()));
}

Result<json::Value> cmd_open_download_page(App& app, const CommandArgs&) { return null_or(open_download_page(app)); }

Result<json::Value> cmd_get_android_options(App& app, const CommandArgs& args) {
  TAKE(project, args.string("project"));
  return android_options_result(get_android_options(app, project.value()));
}

Result<json::Value> cmd_set_android_options(App& app, const CommandArgs& args) {
  TAKE(project, args.string("project"));
  TAKE(options, parse_android_options_arg(args));
  return android_options_result(set_android_options(app, project.value(), std::move(options).value()));
}

Result<json::Value> cmd_add_files(App& app, const CommandArgs& args) {
  TAKE(project, args.string("project"));
  TAKE(id, args.string("id"));
  TAKE(paths, args.strings("paths"));
  TAKE(move, args.boolean("moveFromLibrary"));
  auto names = add_files(app, project.value(), id.value(), paths.value(), move.value());
  if (!names) return std::move(names).take_error();
  json::Value list = json::Value::array();
  for (auto& n : names.value()) list.push(std::move(n));
  return list;
}

Result<json::Value> cmd_drop_files(App& app, const CommandArgs& args) {
  TAKE(project, args.string("project"));
  TAKE(paths, args.strings("paths"));
  // A started build reports nothing until this call has been answered.
  auto answered = std::make_shared<std::promise<void>>();
  args.after_answer([answered] { answered->set_value(); });
  auto result = drop_files(app, project.value(), paths.value(), answered->get_future().share());
  if (!result) return std::move(result).take_error();
  return serialize_drop_result(result.value());
}

Result<json::Value> cmd_copy_path(App& app, const CommandArgs& args) {
  TAKE(project, args.optional_string("project"));
  TAKE(id, args.optional_string("id"));
  TAKE(rel, args.optional_string("rel"));
  auto text = copy_path(app, project.value(), id.value(), rel.value());
  if (!text) return std::move(text).take_error();
  return json::Value(std::move(text).value());
}

Result<json::Value> cmd_clipboard_copy(App& app, const CommandArgs& args) {
  TAKE(project, args.string("project"));
  TAKE(id, args.string("id"));
  TAKE(rels, args.strings("rels"));
  TAKE(cut, args.boolean("cut"));
  return null_or(clipboard_copy(app, project.value(), id.value(), rels.value(), cut.value()));
}

Result<json::Value> cmd_clipboard_read(App& app, const CommandArgs&) { return clipboard_read(app); }

#undef TAKE

constexpr CommandEntry kLibraryCommands[] = {
    {"get_setup_info", RunsOn::Inline, cmd_get_setup_info},
    {"list_projects", RunsOn::Inline, cmd_list_projects},
    {"create_project", RunsOn::Inline, cmd_create_project},
    {"rename_project", RunsOn::Inline, cmd_rename_project},
    {"delete_project", RunsOn::Inline, cmd_delete_project},
    {"list_builds", RunsOn::Inline, nullptr, cmd_list_builds},
    {"delete_build", RunsOn::Inline, cmd_delete_build},
    {"create_manual_build", RunsOn::Inline, cmd_create_manual_build},
    {"read_log", RunsOn::Inline, cmd_read_log},
    {"set_note", RunsOn::Inline, cmd_set_note},
    {"open_path", RunsOn::Inline, cmd_open_path},
    {"open_text", RunsOn::Inline, cmd_open_text},
    {"open_download_page", RunsOn::Inline, cmd_open_download_page},
    {"get_android_options", RunsOn::Inline, cmd_get_android_options},
    {"set_android_options", RunsOn::Inline, cmd_set_android_options},
    {"drop_files", RunsOn::Task, cmd_drop_files},
    {"add_files", RunsOn::Task, cmd_add_files},
    {"copy_path", RunsOn::Task, cmd_copy_path},
    {"clipboard_copy", RunsOn::Task, cmd_clipboard_copy},
    {"clipboard_read", RunsOn::Task, cmd_clipboard_read},
};

}  // namespace

// The library's commands: projects, builds, notes, logs, filing, opening, clipboard.
std::span<const CommandEntry> library_commands() { return kLibraryCommands; }

}  // namespace pelk
