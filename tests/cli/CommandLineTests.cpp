// The command line driven as a user would: the built lumora in a scratch home, with a stand-in
// claude, a fake codex named by LUMORA_CODEX_PATH and local update feeds; then connected to the
// real Claude Code (from .deps) in a tmux terminal whose screen the test reads.
#include "core/AppUpdate.h"
#include "core/AtomicFile.h"
#include "core/BuildInfo.h"
#include "core/ClaudeUsageProvider.h"
#include "core/DataFolder.h"
#include "core/ExecutableSearch.h"
#include "history/HistoryStore.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

class CommandLineTest : public ::testing::Test {
protected:
    // Runs lumora with the fake codex and LINE's words; its leading NAME=VALUE words set variables.
    CommandOutcome lumora(const QString& line) const {
        Environment environment{{"LUMORA_CODEX_PATH", codex()}};
        QStringList words = line.split(' ', Qt::SkipEmptyParts);
        while (!words.isEmpty() && words[0].contains('=')) {
            const QString variable = words.takeFirst();
            environment.append({variable.section('=', 0, 0), variable.section('=', 1)});
        }
        return runLumora(home.path(), words, environment);
    }
    // Each exit code and what lumora printed, as "CODE OUTPUT", for LINES run in turn ("a; b").
    QString outcome(const QString& lines) const {
        QString all;
        for (const QString& line : lines.split("; ")) {
            const CommandOutcome run = lumora(line);
            all += QString::number(run.exitCode) + ' ' + run.out + run.err;
        }
        return all;
    }
    // What lumora LINE printed: one JSON object on one line, as waybar needs.
    QJsonObject json(const QString& line) const {
        const CommandOutcome run = lumora(line);
        EXPECT_TRUE(run.exitCode == 0 && run.out.startsWith('{') && run.out.endsWith("}\n") &&
                    run.out.count('\n') == 1)
            << run.out.toStdString() << run.err.toStdString();
        return QJsonDocument::fromJson(run.out.toUtf8()).object();
    }
    // The waybar module's text and tooltip start so; its classes, its percentage (-1: none).
    QString expectWaybar(const QString& text, const QStringList& classes, int percentage,
                         const QString& tooltip) const {
        const QJsonObject shown = json("status --waybar");
        EXPECT_TRUE(shown["text"].toString().startsWith(text) &&
                    shown["tooltip"].toString().startsWith(tooltip) &&
                    shown["class"].toVariant().toStringList() == classes &&
                    shown["percentage"].toInt(-1) == percentage)
            << QJsonDocument(shown).toJson().toStdString();
        return shown["tooltip"].toString();
    }
    // A fake codex: `login status` runs `login`; the app server reports 42% used.
    void installCodex(const QByteArray& login) const {
        const QByteArray limits = R"({"primary":{"usedPercent":42,"windowDurationMins":300}})";
        const QByteArray answer = R"({"id":2,"result":{"rateLimits":)" + limits + "}}";
        writeScript(codex(), fakeCodex(login, answeringAppServer(answer)));
    }
    void cache(QByteArray j) const { writeFile(home.dataFile("claude-rate-limits.json"), j); }
    // Claude Code's last snapshot as the tray left it, taken AGE seconds ago.
    void saveClaude(Availability availability, std::optional<double> usedRatio, qint64 age = 0,
                    std::optional<QString> message = {}) const {
        const auto at = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - age);
        const UsageWindow window(UsageWindow::Kind::session, usedRatio, at.addSecs(9000));
        const UsageSnapshot snapshot{"claude-code",     "Claude Code", at,
                                     availability,      {window},      SnapshotSource::officialCLI,
                                     Confidence::exact, 150,           message};
        writeFile(home.dataFile("claude-code-snapshot.json"), snapshot.encode());
    }
    QString codex() const { return home.filePath("tools/codex"); }

    TemporaryHome home;
};
class RealClaudeCodeTest : public CommandLineTest {};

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

} // namespace

// A user's walk: no tool is shown until one is connected; Codex and Claude Code connected, read,
// ordered and switched off as stored. Waybar's module: the class is the worst verdict shown, the
// percentage the lowest share left; hostile texts still give one line of JSON, its tooltip escaped
// for Pango. The kept history: the pace and the weekly window in status --json and the tooltip.
TEST_F(CommandLineTest, AUserConnectsTheToolsFollowsTheStoredChoicesAndDisconnects) {
    EXPECT_EQ(outcome("DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM=; status; status --all"),
              "1 Lumora needs a desktop session to show its tray. `lumora status` works without "
              "one.\n0 Lumora\n0 Codex --% \u00B7 Claude Code --%\n");
    const QJsonValue both = json("status --json --all")["snapshots"]; // nothing read yet
    EXPECT_EQ(both[0]["providerID"].toString() + both[0]["pace"].toVariant().toString() + ": " +
                  both[1]["statusMessage"].toString(),
              "codex: Claude Code is not installed.");
    // Unless the system has a Codex of its own, which lumora finds too.
    const QString codexToo =
        firstExecutable({"/opt/homebrew/bin/codex", "/usr/local/bin/codex", "/usr/bin/codex"})
            ? ""
            : "; connect codex";
    EXPECT_EQ(outcome("connect claude" + codexToo),
              "1 Claude Code is not installed.\n" + ClaudeUsageProvider::checkedVersionMessage +
                  (codexToo.isEmpty() ? "\n" : "\n1 Codex is not installed.\n"));
    installCodex("echo 'Not logged in'; exit 1");
    EXPECT_EQ(
        outcome("connect codex"),
        "1 Sign in to Codex to continue.\nRun `codex login` in a terminal, then try again.\n");
    EXPECT_FALSE(QFileInfo::exists(home.preferencesFile())); // none stored by status or a failure
    // Codex ready: switched on, as the tray does when it finds Codex ready, read and remembered.
    installCodex("exit 0");
    EXPECT_EQ(outcome("connect codex; status"), "0 Codex is connected.\n0 Codex 58%\n");
    const auto saved = UsageSnapshot::decode(readFile(home.dataFile("codex-snapshot.json")));
    EXPECT_TRUE(saved && saved->windows.first().usedRatio == 0.42);
    // Signed out: the status says so and nothing new is remembered.
    installCodex("exit 1");
    EXPECT_EQ(outcome("status"), "0 Codex --%\n");
    EXPECT_EQ(UsageSnapshot::decode(readFile(home.dataFile("codex-snapshot.json"))), saved);
    // Claude Code connected and read from its hook's cache, after Codex in the default order.
    home.installClaude();
    writeFile(home.filePath(".claude/settings.json"), "[1, 2, 3]\n"); // not ours to rewrite
    EXPECT_EQ(outcome("connect claude") + readFile(home.filePath(".claude/settings.json")),
              "1 Claude Code settings could not be updated safely.\n[1, 2, 3]\n");
    QFile::remove(home.filePath(".claude/settings.json"));
    EXPECT_EQ(outcome("connect claude"),
              "0 Open Claude Code and send a message once to sync usage.\n");
    cache(R"({"five_hour":{"used_percentage":42}})");
    EXPECT_EQ(outcome("status"), "0 Codex --% \u00B7 Claude Code 58%\n");
    // Claude Code first, and the panel's switches, which the command line ignores.
    QJsonObject stored = QJsonDocument::fromJson(R"({"providerEnabled": true, "codexEnabled": true,
        "showCodexInMenuBar": false, "showClaudeInMenuBar": false,
        "providerOrder": ["claude-code", "codex"]})")
                             .object();
    writeFile(home.preferencesFile(), QJsonDocument(stored).toJson());
    EXPECT_EQ(outcome("status; disconnect codex; status"),
              "0 Claude Code 58% \u00B7 Codex --%\n0 Codex is disconnected.\n0 Claude Code 58%\n");
    stored["codexEnabled"] = false;
    EXPECT_EQ(readJsonObject(home.preferencesFile()), stored);
    cache(""); // the snapshot saved last is read: waybar's class, percentage and tooltip
    const std::tuple<Availability, double, QString, QString, int> rows[] = {
        {Availability::ready, 0.42, "Claude Code 58%", "ready", 58},
        {Availability::limited, 0.855, "Claude Code 15%", "limited", 15},
        {Availability::blocked, 1.0, "Claude Code 02hr ", "blocked", 0},
    };
    for (const auto& [availability, usedRatio, text, verdict, left] : rows) {
        saveClaude(availability, usedRatio);
        const QString tooltip = QString("Claude Code · Session limit: %1% left, resets ").arg(left);
        EXPECT_FALSE(expectWaybar(text, {verdict}, left, tooltip).contains('\n'));
    }
    // Codex first but signed out: its line says so; it changes neither verdict nor percentage.
    writeFile(home.preferencesFile(), R"({"providerEnabled": true, "codexEnabled": true})");
    saveClaude(Availability::limited, 0.9);
    expectWaybar("Codex --% · Claude Code 10%", {"limited"}, 10,
                 "Codex: Sign in to Codex to continue.\nClaude Code · Session limit: 10% left");
    // A stale snapshot keeps its verdict, adds "stale" and gives no percentage.
    saveClaude(Availability::limited, 0.9, 3600);
    EXPECT_TRUE(expectWaybar("Codex --% · Claude Code --%", {"limited", "stale"}, -1, "Codex: ")
                    .contains("\nClaude Code: usage needs sync (last update "));
    writeFile(home.preferencesFile(), R"({"providerEnabled": true})");
    saveClaude(Availability::limited, std::nullopt, 0, "<span size='99999'>&</span>\nline\x01");
    EXPECT_EQ(expectWaybar("Claude Code", {"limited"}, -1, ""),
              "Claude Code: &lt;span size='99999'&gt;&amp;&lt;/span&gt;\nline\x01");
    // 30 points in the last 40 minutes: the limit in about 53 minutes, before the reset.
    const qint64 reset = QDateTime::currentSecsSinceEpoch() + 3 * 3600, weekly = reset + 4 * 86400;
    cache(QString::asprintf(R"({"five_hour":{"used_percentage":60,"resets_at":%lld},)"
                            R"("seven_day":{"used_percentage":36,"resets_at":%lld}})",
                            reset, weekly)
              .toUtf8());
    HistoryStore store(HistoryStore::defaultPath(home.path()), HistoryStore::Access::readWrite);
    for (int ago = 40; ago >= 10; ago -= 10) {
        store.record({"claude-code", UsageWindow::Kind::session, 0.6 - ago * 0.0075,
                      QDateTime::fromSecsSinceEpoch(reset, Qt::UTC),
                      QDateTime::currentDateTimeUtc().addSecs(-60 * ago),
                      SnapshotSource::officialCLI});
    }
    const QJsonObject claude = json("status --json")["snapshots"][0].toObject();
    const QJsonObject pace = claude["pace"].toObject();
    const QDateTime limit = QDateTime::fromString(pace["limitAt"].toString(), Qt::ISODate);
    EXPECT_EQ(std::tuple(pace["verdict"].toString(), pace["leftAtReset"].isNull(),
                         pace["text"].toString().startsWith("At this pace: limit in ")),
              std::tuple(QString("limit_before_reset"), true, true));
    EXPECT_NEAR(pace["ratePerHour"].toDouble(), 0.45, 0.01);
    EXPECT_NEAR(QDateTime::currentDateTimeUtc().secsTo(limit), 53 * 60, 120);
    const QString weeklyReset = isoDateTimeText(QDateTime::fromSecsSinceEpoch(weekly, Qt::UTC));
    EXPECT_EQ(claude["weeklyWindow"],
              QJsonObject({{"kind", "weekly"}, {"resetsAt", weeklyReset}, {"usedRatio", 0.36}}));
    EXPECT_TRUE(expectWaybar("Claude Code 40%", {"ready"}, 40, "Claude Code · ")
                    .contains("\n  At this pace: limit in "));
    EXPECT_EQ(lumora("history --provider claude").out.count('\n'), 5); // a header and four rows
    EXPECT_EQ(outcome("disconnect claude; status"), "0 Claude Code is disconnected.\n0 Lumora\n");
}

// check-updates gives an offer or what went wrong, and a feed cannot send control sequences to a
// terminal; texts in the desktop's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG; a country falls
// back to its language, an untranslated one to English); wrong usage exits with 2 and says why.
TEST_F(CommandLineTest, UpdatesLanguagesAndWrongUsage) {
    const QString url = "https://e.com/get?v=1", offer = " is available.\n" + url + "\n";
    const std::tuple<QByteArray, QString, QString> updates[] = {
        {"1.5.0", "--current-version 1.4.2", "0 Lumora 1.5.0" + offer},
        {buildinfo::version, "", "0 Lumora is up to date.\n"},
        {"9.0.0-\\u001b[2J\\u009b31m", "", "0 Lumora 9.0.0-\uFFFD[2J\uFFFD31m" + offer},
        {"1.5.0", "--current-version not_a_version", "1 The update version is invalid.\n"},
        {"1.5.0", "--feed http://127.0.0.1:1/feed.json", "1 The update feed must use HTTPS.\n"},
    };
    for (const auto& [version, options, said] : updates) {
        writeFile(home.filePath("feed.json"),
                  R"({"version": ")" + version + R"(", "downloadURL": ")" + url.toUtf8() + "\"}");
        EXPECT_EQ(outcome("check-updates --feed feed.json " + options), said)
            << version.toStdString();
    }
    if (!configuredUpdateFeedURL(buildinfo::updateFeedUrl)) {
        EXPECT_EQ(outcome("check-updates"),
                  "1 The update channel is not configured in this build.\n");
    }
    const std::tuple<QString, QString, QString> languages[] = {
        {"LANG=en_US.UTF-8", "Usage: lumora [COMMAND] [OPTIONS]", "No tool is shown."},
        {"LANG=de_DE.UTF-8", "Aufruf: lumora [BEFEHL] [OPTIONEN]", "Kein Tool wird angezeigt."},
        {"LANG=fr_FR.UTF-8", "Utilisation\u00A0: lumora", "Aucun outil n\u2019est"},
        {"LANG=de_DE.UTF-8 LANGUAGE=fr", "Utilisation", "Aucun outil"},
        {"LANG=de_DE.UTF-8 LANGUAGE=en_GB:de", "Usage: lumora", "No tool"},
        {"LANG=de_AT.UTF-8", "Aufruf", "Kein Tool"},
        {"LANG=C.UTF-8 LC_MESSAGES=de_DE.UTF-8", "Aufruf", "Kein Tool"},
        {"LANG=es_ES.UTF-8", "Usage: lumora", "No tool is shown."},
    };
    for (const auto& [variables, help, tooltip] : languages) {
        const QString shown = lumora(variables + " --help").out + '|' +
                              json(variables + " status --waybar")["tooltip"].toString();
        EXPECT_TRUE(shown.startsWith(help) && shown.contains('|' + tooltip)) << shown.toStdString();
    }
    for (const char* line :
         {"frobnicate", "--frobnicate", "status --xml", "status --json --waybar", "disconnect",
          "connect gemini", "check-updates --feed", "check-updates --feed \t",
          "check-updates --json", "history --since 7x", "history --provider gemini",
          "history --json --csv", "history --since", "history --all"}) {
        const CommandOutcome run = lumora(line);
        EXPECT_TRUE(run.exitCode == 2 && run.out.isEmpty() && run.err.startsWith("lumora: ") &&
                    (QString(line).startsWith("history") || run.err.contains("Usage: lumora")))
            << line << run.exitCode << run.out.toStdString() << run.err.toStdString();
    }
}

// The real Claude Code, with a scratch home, a placeholder API key and no network, never gets past
// its prompt but runs the hook, which chains the user's own status line; disconnecting while it
// runs restores that line exactly; with nothing to chain the hook shows its own line.
TEST_F(RealClaudeCodeTest, TheHookRunsInsideClaudeCodeAndDisconnectRestoresTheEarlierLine) {
    const QString claude = LUMORA_REAL_CLAUDE_PATH, tmux = QStandardPaths::findExecutable("tmux");
    requireRealClient(!QFileInfo(claude).isExecutable()
                          ? claude.toStdString() + " is missing (setup.sh)"
                      : tmux.isEmpty() ? "tmux is missing (setup.sh)"
                                       : "");
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // tmux on a socket of its own; its server, and so Claude Code, gets only these variables.
    const QStringList tmuxIn = QString("-i HOME=%1 PATH=/usr/bin:/bin LANG=C.UTF-8 "
                                       "ANTHROPIC_API_KEY=sk-ant-lumora-test-not-a-real-key "
                                       "%2 -S %1/tmux.sock -f /dev/null")
                                   .arg(home.path(), tmux)
                                   .split(' ');
    const auto tmuxCommand = [&](const QStringList& arguments) {
        return runProgram("/usr/bin/env", tmuxIn + arguments);
    };
    const QString settings = claudeSettingsPath(home.path()), data = dataFolder(home.path());
    // Reads the screen until it `shows` so, within 30 s; fails the test with the last screen.
    QString screen;
    const auto waitForScreen = [&](const std::function<bool(const QString&)>& shows) {
        const auto read = [&] {
            return shows(screen = tmuxCommand({"capture-pane", "-p"}).out);
        };
        const bool shown = QTest::qWaitFor(read, 30000);
        EXPECT_TRUE(shown) << "Claude Code's screen shows:\n" << screen.toStdString();
        return shown;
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
    const QString connected = "0 Open Claude Code and send a message once to sync usage.\n";
    ASSERT_TRUE(QDir().mkpath(home.filePath(".npm-global")) &&
                QFile::link(QFileInfo(claude).absolutePath(), home.filePath(".npm-global/bin")));
    ASSERT_EQ(outcome("connect claude"), connected);
    // Claude Code asks whether to use the key in its environment (yes) and runs the hook, which
    // runs the earlier status line with the same JSON; with no usage in it, no line of its own.
    const CommandOutcome started =
        tmuxCommand(QStringList{"new-session", "-d", "-x", "120", "-y", "40", "-c", project, "-P",
                                "-F", "#{pane_pid}"} +
                    networkIsolation + QStringList{home.filePath(".npm-global/bin/claude")});
    const pid_t claudePid = started.out.trimmed().toInt();
    // Ends tmux and with it Claude Code, however the test ends.
    const auto ending = qScopeGuard([&] {
        tmuxCommand({"kill-server"});
        if (claudePid > 0 && !QTest::qWaitFor([&] { return ::kill(claudePid, 0) != 0; }, 10000)) {
            ::kill(claudePid, SIGKILL);
        }
    });
    ASSERT_TRUE(started.exitCode == 0 && claudePid > 0) << started.out.toStdString();
    ASSERT_TRUE(waitForScreen([](auto text) { return text.contains("use this API key?"); }));
    tmuxCommand({"send-keys", "Up", "Enter"});
    ASSERT_TRUE(waitForScreen([](auto text) { return earlierRun(text) > 0; }));
    EXPECT_FALSE(screen.contains(QStringLiteral("Lumora \u00B7"))) << screen.toStdString();
    const QJsonObject status = readJsonObject(home.filePath("earlier-input.json"));
    EXPECT_FALSE(status["session_id"].toString().isEmpty() ||
                 status["model"]["id"].toString().isEmpty() || status.contains("rate_limits"))
        << QJsonDocument(status).toJson().toStdString();
    EXPECT_EQ(status["version"].toString(), ClaudeUsageProvider::checkedClaudeCodeVersion)
        << "update the checked version (setup.sh installs this one)";
    EXPECT_EQ(cacheNow(), cacheBefore);
    // Disconnected while Claude Code runs: the earlier line is back as it was, and runs again.
    const int runBefore = earlierRun(screen);
    ASSERT_EQ(outcome("disconnect claude"), "0 Claude Code is disconnected.\n");
    EXPECT_TRUE(readJsonObject(settings) == original &&
                !QFileInfo::exists(data + "/claude-statusline.sh"));
    EXPECT_TRUE(waitForScreen([&](auto text) { return earlierRun(text) > runBefore; }));
    // The user drops their status line and connects again, through LUMORA_CLAUDE_PATH alone:
    // with nothing to chain, the hook shows its waiting line.
    const QString waiting = QStringLiteral("Lumora \u00B7 waiting for Claude Code usage");
    writeFileAtomically(settings, QJsonDocument(others).toJson(), 0600);
    ASSERT_TRUE(waitForScreen([](auto text) { return earlierRun(text) == 0; }));
    ASSERT_TRUE(QFile::remove(home.filePath(".npm-global/bin")));
    ASSERT_EQ(outcome("LUMORA_CLAUDE_PATH=" + claude + " connect claude"), connected);
    EXPECT_TRUE(waitForScreen([&](auto text) { return text.contains(waiting); }));
    EXPECT_EQ(cacheNow(), cacheBefore);
    ASSERT_EQ(outcome("disconnect claude"), "0 Claude Code is disconnected.\n");
    EXPECT_EQ(readJsonObject(settings), others);
    EXPECT_TRUE(waitForScreen([&](auto text) { return !text.contains(waiting); }));
}
