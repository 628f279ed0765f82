#pragma once

#include <QString>

namespace pylon {

// Where the self-updater reports progress and outcome: the terminal, the log, or the window.
// Implementations hold no state and never fail.
class AppOutput {
 public:
  virtual ~AppOutput() = default;
  virtual void showInfo(const QString& text) const = 0;
  virtual void showSuccess(const QString& text) const = 0;
  virtual void showProgress(const QString& text) const = 0;
  virtual void showError(const QString& text, const QString& code = {}) const = 0;
};

// Lines on standard output and standard error, each prefixed "pylon: ".
class CliOutput final : public AppOutput {
 public:
  static const CliOutput& instance();
  void showInfo(const QString& text) const override;
  void showSuccess(const QString& text) const override;
  void showProgress(const QString& text) const override;
  void showError(const QString& text, const QString& code = {}) const override;
};

// Log lines only: used by checks that run in the background.
class SilentOutput final : public AppOutput {
 public:
  static const SilentOutput& instance();
  void showInfo(const QString& text) const override;
  void showSuccess(const QString& text) const override;
  void showProgress(const QString& text) const override;
  void showError(const QString& text, const QString& code = {}) const override;
};

// Plain line writers for headless output: one line, flushed at once.
void writeStdout(const QString& line);
void writeStderr(const QString& line);

}  // namespace pylon
