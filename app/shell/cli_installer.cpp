#include "app/shell/cli_installer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QMessageBox>
#include <thread>

#include "app/shell/desktop_entry.h"
#include "files/temp_file.h"
#include "proc/spawn.h"

namespace brevane::ui::CLIInstaller {

std::thread firstLaunch(kit::UserDefaults& defaults, const Bundle& bundle,
                        const kit::EnvLookup& env, std::FILE* err) {
  if (!helper(bundle, env)) return {};
  if (defaults.boolean(kAttemptedKey).value_or(false)) return {};
  // Marked before the attempt: a failed automatic install is not retried
  // at every launch; the menu offers it again.
  (void)defaults.setBoolean(kAttemptedKey, true);
  if (Status entry = WriteUserDesktopEntry(bundle.executable, env); !entry) {
    // Once, as the attempt is: the app is missing from the menu, and the
    // user may look for the reason in either place.
    const std::string line =
        "brevane: no applications-menu entry: " + entry.error().message() +
        "\n";
    std::fputs(line.c_str(), err);
    if (Result<files::Fd> log = kit::logHandle(env)) {
      (void)files::WriteFd(log->get(), line.data(), line.size());
    }
  }
  return std::thread(
      [bundle, env] { (void)run({"install-cli"}, bundle, env); });
}

std::pair<std::string, std::string> alertTexts(const RunOutcome& outcome) {
  return {outcome.ok ? "Command-line tool installed"
                     : "Command-line tool not installed",
          outcome.output.empty() ? "No output." : outcome.output};
}

std::unique_ptr<QMessageBox> makeAlert(QWidget* parent,
                                       const RunOutcome& outcome) {
  const auto [message, informative] = alertTexts(outcome);
  auto alert = std::make_unique<QMessageBox>(parent);
  alert->setIcon(outcome.ok ? QMessageBox::Information : QMessageBox::Warning);
  alert->setWindowTitle(QStringLiteral("Brevane"));
  // What the engine printed is not ours: never read as markup.
  alert->setTextFormat(Qt::PlainText);
  alert->setText(QString::fromStdString(message));
  alert->setInformativeText(QString::fromStdString(informative));
  for (QLabel* label : alert->findChildren<QLabel*>())
    label->setTextFormat(Qt::PlainText);
  alert->setStandardButtons(QMessageBox::Ok);
  return alert;
}

void installFromMenu(QWidget* parent, const Bundle& bundle,
                     const kit::EnvLookup& env) {
  makeAlert(parent, run({"install-cli"}, bundle, env))->exec();
}

}  // namespace brevane::ui::CLIInstaller

namespace brevane::ui::AgentRefresher {

void runAndWait(const std::string& helper, const kit::EnvLookup& env) {
  Result<files::Fd> log = kit::logHandle(env);
  const int fd = log ? log->get() : -1;
  proc::SpawnSpec spec;
  spec.Argv = {helper, "agent", "refresh"};
  spec.Stdout = fd;
  spec.Stderr = fd;
  Result<pid_t> pid = proc::Spawn(spec);
  if (!pid) return;
  int status = 0;
  while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::thread run(const Bundle& bundle, const kit::EnvLookup& env) {
  const auto program = CLIInstaller::helper(bundle, env);
  if (!program) return {};
  return std::thread([program = *program, env] { runAndWait(program, env); });
}

}  // namespace brevane::ui::AgentRefresher
