// `lumora connect claude` and `disconnect claude` against the real Claude Code (scripts/setup.sh
// installs it into .deps), in a tmux terminal whose screen the test reads, in a scratch home with
// a placeholder API key and no network (`unshare --net`). It never gets past its prompt, but it
// reads ~/.claude/settings.json, follows changes to it and runs the status-line command.
#include "core/AtomicFile.h"
#include "core/ClaudeUsageProvider.h"
#include "core/DataFolder.h"
#include "core/ProcessRunner.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <functional>
#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString realClaude = QStringLiteral(LUMORA_REAL_CLAUDE_PATH);
const QString waitingLine = QStringLiteral("Lumora \u00B7 waiting for Claude Code usage");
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

class RealClaudeCodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        tmux = QStandardPaths::findExecutable(QStringLiteral("tmux"));
        requireRealClient(!QFileInfo(realClaude).isExecutable()
                              ? "Claude Code is not installed at " + realClaude.toStdString() +
                                    " (scripts/setup.sh installs it from the npm registry)"
                          : tmux.isEmpty() ? "tmux is not installed (scripts/setup.sh installs it)"
                                           : "");
    }
    void TearDown() override {
        if (claudePid > 0) {
            tmuxCommand({"kill-server"});
            const QString proc = QStringLiteral("/proc/%1").arg(claudePid);
            for (QDeadlineTimer deadline(10000);
                 QFileInfo::exists(proc) && !deadline.hasExpired();) {
                QThread::msleep(50);
            }
            if (QFileInfo::exists(proc)) {
                ::kill(static_cast<pid_t>(claudePid), SIGKILL);
            }
        }
    }
    // tmux on a socket of its own without a configuration file. The first command starts the
    // server, whose environment Claude Code inherits: nothing of the developer's own reaches it.
    ProcessResult tmuxCommand(const QStringList& arguments) const {
        QProcessEnvironment environment;
        environment.insert("HOME", home.path());
        environment.insert("PATH", "/usr/bin:/bin");
        environment.insert("LANG", "C.UTF-8");
        environment.insert("ANTHROPIC_API_KEY", "sk-ant-lumora-test-not-a-real-key");
        try {
            return QtProcessRunner(environment)
                .run(tmux,
                     QStringList{"-S", home.filePath("tmux.sock"), "-f", "/dev/null"} + arguments,
                     {}, 10);
        } catch (const Error& error) {
            return {error.description(), -1};
        }
    }
    QString screen() const { return tmuxCommand({"capture-pane", "-p"}).output; }
    // Reads the screen until `shows` holds, within 30 s (Claude Code follows a settings change
    // within a second or two); fails the test with the last screen otherwise.
    bool waitForScreen(const std::function<bool(const QString&)>& shows, const char* what) const {
        QString last;
        for (const QDeadlineTimer deadline(30000); !deadline.hasExpired(); QThread::msleep(100)) {
            if (shows(last = screen())) {
                return true;
            }
        }
        ADD_FAILURE() << "Claude Code's screen never showed " << what << "; it shows:\n"
                      << last.toStdString() << "\nsettings.json:\n"
                      << readFile(settings()).toStdString();
        return false;
    }
    testing::AssertionResult lumora(const QStringList& arguments,
                                    const QList<QPair<QString, QString>>& environment = {}) const {
        const CommandOutcome run = runLumora(home.path(), arguments, environment);
        return run.exitCode == 0
                   ? testing::AssertionSuccess()
                   : testing::AssertionFailure() << run.out.toStdString() << run.err.toStdString();
    }
    QString settings() const { return claudeSettingsPath(home.path()); }
    QString data(const QString& name) const { return dataFolder(home.path()) + "/" + name; }

    TemporaryHome home;
    QString tmux;
    qint64 claudePid = 0;
};

} // namespace

// The hook runs inside Claude Code and chains the user's own status line; disconnecting while
// Claude Code runs restores that line exactly; with nothing to chain the hook shows its own line.
TEST_F(RealClaudeCodeTest, TheHookRunsInsideClaudeCodeAndDisconnectRestoresTheEarlierLine) {
    // Onboarding done and the project trusted, so Claude Code asks only about the key. A cache
    // from an earlier session: this account has no rate limits, so the hook must leave it alone.
    const QString project = home.filePath("project"), cache = data("claude-rate-limits.json");
    QDir().mkpath(project);
    writeFile(home.filePath(".claude.json"),
              QString(R"({"hasCompletedOnboarding": true, "projects": {"%1": )"
                      R"({"hasTrustDialogAccepted": true}}})")
                  .arg(QFileInfo(project).canonicalFilePath())
                  .toUtf8());
    writeFile(cache, R"({"five_hour":{"used_percentage":42,"resets_at":1795460000}})");
    setModificationTime(cache, QDateTime::currentDateTimeUtc().addSecs(-3600));
    const auto expectCacheUntouched = [&, before = readFile(cache),
                                       time = QFileInfo(cache).lastModified()] {
        EXPECT_EQ(readFile(cache), before);
        EXPECT_EQ(QFileInfo(cache).lastModified(), time);
        EXPECT_EQ(QDir(dataFolder(home.path())).entryList({"*.tmp*"}, QDir::Files), QStringList());
    };
    // The user's settings: their own status line next to members Lumora must not touch.
    const QJsonObject others = QJsonDocument::fromJson(R"json({
        "$schema": "https://json.schemastore.org/claude-code-settings.json",
        "cleanupPeriodDays": 45, "env": {"LUMORA_TEST_VALUE": "kept \u00E9 as it was"},
        "includeCoAuthoredBy": false, "permissions": {"allow": ["Bash(ls:*)"], "deny": []}})json")
                                   .object();
    QJsonObject original = others;
    original["statusLine"] =
        QJsonObject{{"type", "command"}, {"command", earlierCommand}, {"padding", 1}};
    QDir().mkpath(QFileInfo(settings()).absolutePath());
    writeFileAtomically(settings(), QJsonDocument(original).toJson(), 0600);

    // Connect, finding Claude Code through an npm installation's own bin folder.
    const QString npmClaude = home.filePath(".npm-global/bin/claude");
    QDir().mkpath(home.filePath(".npm-global"));
    ASSERT_TRUE(
        QFile::link(QFileInfo(realClaude).absolutePath(), home.filePath(".npm-global/bin")));
    ClaudeUsageProvider::Options options;
    options.homeDirectory = home.path();
    EXPECT_EQ(ClaudeUsageProvider(options).locateClaudeExecutable(), npmClaude);
    ASSERT_TRUE(lumora({"connect", "claude"}));
    QJsonObject hooked = readJsonObject(settings());
    EXPECT_TRUE(hooked.take("statusLine")["command"].toString().contains("claude-statusline.sh"));
    EXPECT_EQ(hooked, others);

    // Claude Code asks whether to use the key in its environment (yes) and runs the hook, which
    // runs the earlier status line with the same JSON; with no usage in it, no line of its own.
    const ProcessResult started =
        tmuxCommand(QStringList{"new-session", "-d", "-x", "120", "-y", "40", "-c", project, "-P",
                                "-F", "#{pane_pid}"} +
                    networkIsolation + QStringList{npmClaude});
    claudePid = started.output.trimmed().toLongLong();
    ASSERT_TRUE(started.exitCode == 0 && claudePid > 0) << started.output.toStdString();
    ASSERT_TRUE(waitForScreen([](auto text) { return text.contains("use this API key?"); },
                              "its question about the API key"));
    tmuxCommand({"send-keys", "Up", "Enter"});
    ASSERT_TRUE(waitForScreen([](auto text) { return earlierRun(text) > 0; },
                              "the earlier status line through the hook"));
    EXPECT_FALSE(screen().contains(QStringLiteral("Lumora \u00B7"))) << screen().toStdString();
    const QByteArray statusJson = readFile(home.filePath("earlier-input.json"));
    const QJsonObject status = QJsonDocument::fromJson(statusJson).object();
    EXPECT_FALSE(status["session_id"].toString().isEmpty() ||
                 status["model"]["id"].toString().isEmpty() || status.contains("rate_limits"))
        << statusJson.toStdString();
    EXPECT_EQ(status["version"].toString(), ClaudeUsageProvider::checkedClaudeCodeVersion)
        << "update the checked version (setup.sh installs this one)";
    expectCacheUntouched();

    // Disconnect while Claude Code runs: the earlier line comes back exactly as it was, and
    // Claude Code runs it again, now without the hook (whose script is gone).
    const int runBefore = earlierRun(screen());
    ASSERT_TRUE(lumora({"disconnect", "claude"}));
    EXPECT_EQ(readJsonObject(settings()), original);
    EXPECT_FALSE(QFileInfo::exists(data("claude-statusline.sh")));
    EXPECT_TRUE(waitForScreen([&](auto text) { return earlierRun(text) > runBefore; },
                              "the restored status line"));

    // The user drops their status line and connects again, through LUMORA_CLAUDE_PATH alone:
    // with nothing to chain, the hook shows its waiting line.
    writeFileAtomically(settings(), QJsonDocument(others).toJson(), 0600);
    ASSERT_TRUE(waitForScreen([](auto text) { return earlierRun(text) == 0; }, "the line gone"));
    ASSERT_TRUE(QFile::remove(home.filePath(".npm-global/bin")));
    ASSERT_TRUE(lumora({"connect", "claude"}, {{"LUMORA_CLAUDE_PATH", realClaude}}));
    EXPECT_TRUE(waitForScreen([](auto text) { return text.contains(waitingLine); },
                              "the hook's waiting line"));
    expectCacheUntouched();
    ASSERT_TRUE(lumora({"disconnect", "claude"}));
    EXPECT_EQ(readJsonObject(settings()), others);
    EXPECT_TRUE(waitForScreen([](auto text) { return !text.contains(waitingLine); },
                              "the waiting line gone"));
}
