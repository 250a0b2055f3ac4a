/*
 * Runs a child process and gathers its merged output while it runs, blocking the caller until it
 * has exited.
 */
#include "app/agent/child_run.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace brevane::kit {

ChildRun RunChild(const std::string& program,
                  const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& changed) {
  QProcess child;
  if (!changed.empty()) {
    // A process environment replaces the inherited one entirely, so it starts as a copy of the
    // app's and the changes go on top.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : changed)
      env.insert(QString::fromStdString(name), QString::fromStdString(value));
    child.setProcessEnvironment(env);
  }
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.setProgram(QString::fromStdString(program));
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  child.setArguments(list);
  child.start(QIODevice::ReadOnly);
  if (!child.waitForStarted(-1))
    return {false, false, child.errorString().toStdString()};
  QByteArray output;
  while (child.state() != QProcess::NotRunning) {
    // The wait is bounded, so a silent child has its state looked at again after at most 100 ms.
    child.waitForReadyRead(100);
    output += child.readAll();
  }
  // Picks up what arrived between the last read and the exit.
  output += child.readAll();
  // The exit code means something only after a normal exit, so a crash is ruled out first.
  const bool ok =
      child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
  return {true, ok, output.toStdString()};
}

std::string Utf8WithReplacement(const std::string& bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
      .toStdString();
}

}  // namespace brevane::kit
