#pragma once

#include <QString>

// The two logs of a walk, in the per-user data folder: "scan_errors.txt" (one
// line per error, started afresh by every walk) and, in debug mode,
// "scanlog.txt" (every folder and file). Lines end with CR LF; each is
// appended on its own, so a crash keeps every line written before it.
namespace tarnell::scanning {

class ScanLogs {
public:
    static QString errorLogPath();
    static QString traceLogPath();

    // A walk begins: the old error log goes; in debug mode the trace log is
    // begun anew with its four heading lines.
    void begin(bool debugMode, const QString& diskType, const QString& title, qint32 serial);
    // In debug mode, the trace log's last line.
    void end();

    // True while a walk in debug mode is traced.
    bool tracing() const { return debug_; }
    // Appends to the trace log (debug mode only).
    void trace(const QString& line);
    // Appends one error line.
    void error(const QString& line);

    // True when every error line of this walk reached the error log (and
    // there was at least one).
    bool errorLogWritten() const { return errorLines_ > 0 && !errorWriteFailed_; }

private:
    bool debug_ = false;
    int errorLines_ = 0;
    bool errorWriteFailed_ = false;
};

// Deletes a file, first making it writable; every failure is ignored.
void KillFile(const QString& path);

} // namespace tarnell::scanning
