// Connect and disconnect against the real Claude Code (from .deps) in a tmux terminal whose screen
// the test reads: a scratch home, a placeholder API key, no network. It never gets past its prompt
// but reads ~/.claude/settings.json, follows changes to it and runs the status-line command.
#include "core/AtomicFile.h"
#include "core/ClaudeUsageProvider.h"
#include "core/DataFolder.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <functional>
#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// The user's own status line: keeps the JSON it was handed and counts its runs, so that a new run
// is told from an old line still on the screen.
const QString earlierCommand = QStringLiteral(
    "cat > \"$HOME/earlier-input.json\"; "
    "run=$(( $(cat \"$HOME/earlier-runs\" 2>/dev/null || echo 0) + 1 )); "
    "echo \"$run\" > \"$HOME/earlier-runs\"; echo \"Earlier status line, run $run\"");
// The run number of the user's status line on a screen, 0 when it is not there.
int earlierRun(const QString& screen) {
    static const QRegularExpression line(QStringLiteral("Earlier status line, run (\\d+)"));
    return line.match(screen).captured(1).toInt();
}
// Whether `done` holds within MS milliseconds, asked every 50 ms.
bool within(int ms, const std::function<bool()>& done) {
    for (const QDeadlineTimer deadline(ms); !deadline.hasExpired(); QThread::msleep(50)) {
        if (done()) {
            return true;
        }
    }
    return done();
}

} // namespace

// The hook runs inside Claude Code and chains the user's own status line; disconnecting while
// Claude Code runs restores that line exactly; with nothing to chain the hook shows its own line.
TEST(RealClaudeCodeTest, TheHookRunsInsideClaudeCodeAndDisconnectRestoresTheEarlierLine) {
    const QString realClaude = LUMORA_REAL_CLAUDE_PATH,
                  tmux = QStandardPaths::findExecutable("tmux");
    requireRealClient(!QFileInfo(realClaude).isExecutable()
                          ? "Claude Code is not installed at " + realClaude.toStdString() +
                                " (scripts/setup.sh installs it from the npm registry)"
                      : tmux.isEmpty() ? "tmux is not installed (scripts/setup.sh installs it)"
                                       : "");
    if (testing::Test::IsSkipped() || testing::Test::HasFatalFailure()) {
        return;
    }
    const TemporaryHome home;
    // tmux on a socket of its own; its server, and so Claude Code, gets only these variables.
    const auto tmuxCommand = [&](const QStringList& arguments) {
        return runProgram("/usr/bin/env",
                          QStringList{"-i", "HOME=" + home.path(), "PATH=/usr/bin:/bin",
                                      "LANG=C.UTF-8",
                                      "ANTHROPIC_API_KEY=sk-ant-lumora-test-not-a-real-key", tmux,
                                      "-S", home.filePath("tmux.sock"), "-f", "/dev/null"} +
                              arguments);
    };
    const auto screen = [&] {
        return tmuxCommand({"capture-pane", "-p"}).out;
    };
    const QString settings = claudeSettingsPath(home.path()), data = dataFolder(home.path());
    // Reads the screen until it `shows` so, within 30 s; fails the test with the last screen.
    const auto waitForScreen = [&](const std::function<bool(const QString&)>& shows) {
        QString last;
        const bool shown = within(30000, [&] { return shows(last = screen()); });
        EXPECT_TRUE(shown) << "Claude Code's screen shows:\n"
                           << last.toStdString() << "\nsettings.json:\n"
                           << readFile(settings).toStdString();
        return shown;
    };
    const auto lumora = [&](const QStringList& arguments, const Environment& environment = {}) {
        const CommandOutcome run = runLumora(home.path(), arguments, environment);
        return testing::AssertionResult(run.exitCode == 0)
               << run.out.toStdString() << run.err.toStdString();
    };
    // Onboarding done and the project trusted, so Claude Code asks only about the key. A cache
    // from an earlier session: this account has no rate limits, so the hook must leave it alone.
    const QString project = home.filePath("project"), cache = data + "/claude-rate-limits.json";
    QDir().mkpath(project);
    writeFile(home.filePath(".claude.json"),
              QString(R"({"hasCompletedOnboarding": true, "projects": {"%1": )"
                      R"({"hasTrustDialogAccepted": true}}})")
                  .arg(QFileInfo(project).canonicalFilePath())
                  .toUtf8());
    writeFile(cache, R"({"five_hour":{"used_percentage":42,"resets_at":1795460000}})");
    setModificationTime(cache, QDateTime::currentDateTimeUtc().addSecs(-3600));
    const auto cacheNow = [&] {
        return readFile(cache) + QFileInfo(cache).lastModified().toString().toUtf8() +
               QDir(data).entryList({"*.tmp*"}, QDir::Files).join(' ').toUtf8();
    };
    const QByteArray cacheBefore = cacheNow();
    // The user's settings: their own status line next to members Lumora must not touch.
    const QJsonObject others = QJsonDocument::fromJson(R"json({
        "$schema": "https://json.schemastore.org/claude-code-settings.json",
        "cleanupPeriodDays": 45, "env": {"LUMORA_TEST_VALUE": "kept \u00E9 as it was"},
        "includeCoAuthoredBy": false, "permissions": {"allow": ["Bash(ls:*)"], "deny": []}})json")
                                   .object();
    QJsonObject original = others;
    original["statusLine"] =
        QJsonObject{{"type", "command"}, {"command", earlierCommand}, {"padding", 1}};
    writeFile(settings, QJsonDocument(original).toJson());

    // Connected, finding Claude Code through an npm installation's own bin folder.
    QDir().mkpath(home.filePath(".npm-global"));
    ASSERT_TRUE(
        QFile::link(QFileInfo(realClaude).absolutePath(), home.filePath(".npm-global/bin")));
    ASSERT_TRUE(lumora({"connect", "claude"}));
    QJsonObject hooked = readJsonObject(settings);
    EXPECT_TRUE(hooked.take("statusLine")["command"].toString().contains("claude-statusline.sh"));
    EXPECT_EQ(hooked, others);

    // Claude Code asks whether to use the key in its environment (yes) and runs the hook, which
    // runs the earlier status line with the same JSON; with no usage in it, no line of its own.
    const CommandOutcome started =
        tmuxCommand(QStringList{"new-session", "-d", "-x", "120", "-y", "40", "-c", project, "-P",
                                "-F", "#{pane_pid}"} +
                    networkIsolation + QStringList{home.filePath(".npm-global/bin/claude")});
    const qint64 claudePid = started.out.trimmed().toLongLong();
    // Ends tmux and with it Claude Code, however the test ends.
    const auto ending = qScopeGuard([&] {
        tmuxCommand({"kill-server"});
        const QString proc = QStringLiteral("/proc/%1").arg(claudePid);
        if (claudePid > 0 && !within(10000, [&] { return !QFileInfo::exists(proc); })) {
            ::kill(static_cast<pid_t>(claudePid), SIGKILL);
        }
    });
    ASSERT_TRUE(started.exitCode == 0 && claudePid > 0) << started.out.toStdString();
    ASSERT_TRUE(waitForScreen([](auto text) { return text.contains("use this API key?"); }));
    tmuxCommand({"send-keys", "Up", "Enter"});
    ASSERT_TRUE(waitForScreen([](auto text) { return earlierRun(text) > 0; }));
    EXPECT_FALSE(screen().contains(QStringLiteral("Lumora \u00B7"))) << screen().toStdString();
    const QByteArray statusJson = readFile(home.filePath("earlier-input.json"));
    const QJsonObject status = QJsonDocument::fromJson(statusJson).object();
    EXPECT_FALSE(status["session_id"].toString().isEmpty() ||
                 status["model"]["id"].toString().isEmpty() || status.contains("rate_limits"))
        << statusJson.toStdString();
    EXPECT_EQ(status["version"].toString(), ClaudeUsageProvider::checkedClaudeCodeVersion)
        << "update the checked version (setup.sh installs this one)";
    EXPECT_EQ(cacheNow(), cacheBefore);

    // Disconnected while Claude Code runs: the earlier line is back as it was, and runs again.
    const int runBefore = earlierRun(screen());
    ASSERT_TRUE(lumora({"disconnect", "claude"}));
    EXPECT_EQ(readJsonObject(settings), original);
    EXPECT_FALSE(QFileInfo::exists(data + "/claude-statusline.sh"));
    EXPECT_TRUE(waitForScreen([&](auto text) { return earlierRun(text) > runBefore; }));

    // The user drops their status line and connects again, through LUMORA_CLAUDE_PATH alone:
    // with nothing to chain, the hook shows its waiting line.
    const QString waiting = QStringLiteral("Lumora \u00B7 waiting for Claude Code usage");
    writeFileAtomically(settings, QJsonDocument(others).toJson(), 0600);
    ASSERT_TRUE(waitForScreen([](auto text) { return earlierRun(text) == 0; }));
    ASSERT_TRUE(QFile::remove(home.filePath(".npm-global/bin")));
    ASSERT_TRUE(lumora({"connect", "claude"}, {{"LUMORA_CLAUDE_PATH", realClaude}}));
    EXPECT_TRUE(waitForScreen([&](auto text) { return text.contains(waiting); }));
    EXPECT_EQ(cacheNow(), cacheBefore);
    ASSERT_TRUE(lumora({"disconnect", "claude"}));
    EXPECT_EQ(readJsonObject(settings), others);
    EXPECT_TRUE(waitForScreen([&](auto text) { return !text.contains(waiting); }));
}
