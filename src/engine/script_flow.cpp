#include "engine/script_flow.h"

#include "engine/meta_writes.h"
#include "engine/progress_tracker.h"
#include "engine/wsl_script.h"
#include "library/filing.h"
#include "pienv/wsl.h"
#include "util/file_system.h"
#include "util/kept_lines.h"
#include "util/os_error.h"
#include "util/text.h"

namespace pelk::engine {

namespace fs = std::filesystem;

const char* const syntax_check_script = R"BASH(set -u
cd "$SRC"
echo "CHECKED:start"
bad=0; php_n=0; sh_n=0; py_n=0
HAVE_PHP=0; command -v php >/dev/null 2>&1 && HAVE_PHP=1
HAVE_PY=0; command -v python3 >/dev/null 2>&1 && HAVE_PY=1
[ "$HAVE_PHP" = 0 ] && echo "NOTE: PHP is not installed in Linux, so the PHP files were not checked (apt install php-cli)"
while IFS= read -r -d '' f <&3; do
  first=$(head -c 200 "$f" | head -n 1 | tr -d '\r\000')
  kind=
  case "$f" in
    *.php) kind=php ;;
    *.sh) kind=sh ;;
    *.py) kind=py ;;
    *) case "$first" in
         '#!'*php*) kind=php ;;
         '#!'*bash*|'#!'*/sh*|'#!'*'env sh'*) kind=sh ;;
         '#!'*python*) kind=py ;;
       esac ;;
  esac
  case "$kind" in
    php) [ "$HAVE_PHP" = 1 ] || continue; php_n=$((php_n+1)); out=$(php -l "$f" 2>&1); rc=$? ;;
    sh) sh_n=$((sh_n+1)); out=$(bash -n "$f" 2>&1); rc=$? ;;
    py) [ "$HAVE_PY" = 1 ] || continue; py_n=$((py_n+1))
        # Bytes, so that Python itself honours a byte-order mark and a coding line.
        out=$(python3 -c 'import ast,sys; ast.parse(open(sys.argv[1],"rb").read())' "$f" 2>&1); rc=$? ;;
    *) continue ;;
  esac
  if [ "$rc" -ne 0 ]; then
    echo "SYNTAX ERROR in $f"
    printf '%s\n' "$out"
    bad=$((bad+1))
  fi
done 3< <(find . -type f -not -path './.git/*' -print0)
echo "Checked $php_n PHP, $sh_n shell and $py_n Python files"
if [ "$bad" -gt 0 ]; then
  echo "$bad file(s) have syntax errors"
  exit 4
fi
echo "No syntax errors found"
exit 0
)BASH";

StepOutcome check_and_file_scripts(const BuildContext& ctx, BuildMeta& meta, BuildLogger& logger, const fs::path& root,
                                   const fs::path& zip, const std::string& zip_name) {
  BuildSink& sink = logger.sink();
  logger.log_line(one_line_text("Project folder: " + path_text(root)));
  logger.log_line("This project has nothing to compile (it has an install.sh and no package.json or Cargo.toml).");
  logger.log_line("It runs from its source files, so the zip itself is the finished file. It is checked, then filed.");
  if (root.has_filename())
    meta.appName = path_text(root.filename());
  else
    meta.appName.reset();
  write_meta_keeping_note(ctx, meta, &logger);

  sink.stage("Checking the files");
  sink.progress(20.0f);
  logger.log_line("");
  logger.log_line("===== Checking PHP, shell and Python syntax =====");
  std::string distro = effective_wsl_distro(ctx.settings.wslDistro);
  std::string script = "SRC=" + bash_quote(wsl_path(root)) + "\n" + syntax_check_script;
  ProgressTracker tracker(20, 20, 22, 60, TrackerKind::PiGen);
  KeptLines captured;
  auto checked = run_wsl_script(ctx, logger, distro, script, tracker, &captured);
  if (checked.is_cancelled()) return checked;
  if (checked.is_failed()) {
    bool script_ran = false;
    for (const auto& line : captured.lines()) script_ran = script_ran || trim_whitespace(line) == "CHECKED:start";
    if (script_ran)
      return StepOutcome::failed(
          "Syntax errors found. Fix them and drop the zip again (the details are in the log above)");
    logger.log_line("Could not run the checks (" + checked.message +
                    "). Skipped: Linux (WSL) is needed to check PHP and shell files.");
  }
  if (ctx.cancelled()) return StepOutcome::cancelled();

  sink.progress(80.0f);
  sink.stage("Collecting files");
  fs::path output = ctx.build_dir / "output";
  if (auto made = create_dir_all(output); !made) return StepOutcome::failed("Cannot create output folder: " + made.error());
  // A file the drop filed under the zip's name, in any letter case, stays.
  auto saved = copy_file_to_free_name(zip, output, zip_name);
  if (!saved) return StepOutcome::failed("Cannot copy the zip to output: " + saved.error());
  logger.log_line("");
  logger.log_line(
      one_line_text("Saved: " + *saved + " (copy this to the target machine and run its install script)"));
  meta.outputs = {std::move(saved).value()};
  sink.progress(99.0f);
  return StepOutcome::ok();
}

}  // namespace pelk::engine
