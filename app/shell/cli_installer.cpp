/*
 * Decides whether the bundled engine may be run and runs it as a child process. Find gives the
 * path or the reason there is none; run() passes that reason on as a failed outcome, while
 * helper() drops it. The install goes through run(), which gathers the child's output for the
 * menu's alert; the agent refresh spawns its child directly, with the update log as its output.
 * The threads handed back must be joined or detached by the caller, since destroying a joinable
 * std::thread ends the process.
 */
#include "app/shell/cli_installer.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringDecoder>
#include <expected>
#include <string_view>
#include <thread>

#include "app/bundle/build_kind.h"
#include "app/shell/desktop_entry.h"
#include "files/temp_file.h"
#include "proc/spawn.h"

namespace brevane::ui::CLIInstaller {
namespace {

constexpr std::string_view kNoHelper =
    "This build has no bundled brevane helper.";
constexpr std::string_view kTestRun =
    "A test run (BREVANE_TEST_SCOPE or BREVANE_NO_INSTALL set) installs "
    "nothing.";

// The engine inside the bundle, or why none is run.
std::expected<std::string, std::string_view> Find(const Bundle& bundle,
                                                  const kit::EnvLookup& env) {
  if (env("BREVANE_TEST_SCOPE") || env("BREVANE_NO_INSTALL"))
    return std::unexpected(kTestRun);
  if (kit::BuildKind::isDev(env, bundle.isRelease()))
    return std::unexpected(kit::BuildKind::kInstallsNothing);
  const auto path = bundle.helper("brevane");
  if (!path) return std::unexpected(kNoHelper);
  // A directory can pass the X_OK test too, so the type is checked as well. stat follows links, so
  // a link to an executable file counts.
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      ::access(path->c_str(), X_OK) != 0) {
    return std::unexpected(kNoHelper);
  }
  return *path;
}

std::string Trimmed(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(bytes);
  // The decoding happens only as the result becomes a QString, so errors are known from here on.
  // One bad byte drops the whole text.
  if (utf8.hasError()) return {};
  return text.trimmed().toStdString();
}

}  // namespace

std::optional<std::string> helper(const Bundle& bundle,
                                  const kit::EnvLookup& env) {
  std::expected<std::string, std::string_view> found = Find(bundle, env);
  if (!found) return std::nullopt;
  return std::move(*found);
}

RunOutcome run(const std::vector<std::string>& args, const Bundle& bundle,
               const kit::EnvLookup& env) {
  const auto program = Find(bundle, env);
  if (!program) return {false, std::string(program.error())};
  // The child starts from the process's own environment; env supplies only the HOME and PATH that
  // make up the new PATH.
  QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
  const std::string path = env("HOME").value_or("") + "/.local/bin:" +
                           env("PATH").value_or("/usr/bin:/bin");
  childEnv.insert(QStringLiteral("PATH"), QString::fromStdString(path));
  QProcess child;
  child.setProcessEnvironment(childEnv);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.setProgram(QString::fromStdString(*program));
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  child.setArguments(list);
  child.start(QIODevice::ReadOnly);
  if (!child.waitForStarted(-1))
    return {false, child.errorString().toStdString()};
  QByteArray output;
  // Reads as the child writes, so a chatty child never fills the pipe.
  while (child.state() != QProcess::NotRunning) {
    // This wait also moves the process's state on without an event loop, which the background
    // thread of firstLaunch does not have. The 100 ms bounds one wait only; the loop ends when the
    // child does.
    child.waitForReadyRead(100);
    output += child.readAll();
  }
  output += child.readAll();
  // A crashed child has no valid exit code, so both are asked.
  const bool ok =
      child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
  return {ok, Trimmed(output)};
}

std::thread firstLaunch(kit::UserDefaults& defaults, const Bundle& bundle,
                        const kit::EnvLookup& env, std::FILE* err) {
  // Comes before the mark is read or set: a launch without a helper leaves the attempt unused for
  // a later one that has it.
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
  // bundle and env are captured as copies, because the thread can outlive the caller's references.
  return std::thread(
      [bundle, env] { (void)run({"install-cli"}, bundle, env); });
}

// An empty output stands for a silent child as well as for one whose text was not valid UTF-8;
// both read "No output."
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
  // The informative text has a label of its own, made by setInformativeText, so this loop has to
  // come after both texts are set.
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
  // Held until the function returns, because the spawn spec carries only the descriptor's number.
  Result<files::Fd> log = kit::logHandle(env);
  const int fd = log ? log->get() : -1;
  proc::SpawnSpec spec;
  spec.Argv = {helper, "agent", "refresh"};
  spec.Stdout = fd;
  spec.Stderr = fd;
  Result<pid_t> pid = proc::Spawn(spec);
  if (!pid) return;
  int status = 0;
  // A signal can interrupt the wait, so it is repeated until the child is reaped or another error
  // ends it. The child's status is not looked at.
  while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::thread run(const Bundle& bundle, const kit::EnvLookup& env) {
  const auto program = CLIInstaller::helper(bundle, env);
  if (!program) return {};
  return std::thread([program = *program, env] { runAndWait(program, env); });
}

}  // namespace brevane::ui::AgentRefresher
