#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/common/eventually.h"
#include "fakes/common/temp_folder.h"
#include "fakes/page/page_world.h"
#include "fakes/shell/app_under_test.h"

namespace qv {
namespace {

using test::AppUnderTest;

// The outcome of one call as the page sees it: {"ok": value} or {"refused": text}.
std::string call(const std::string& name) {
  return "try { return { ok: await QvShell.invoke(" + nlohmann::ordered_json(name).dump() +
         ") }; } catch (e) { return { refused: e }; }";
}

// What each call gets, in order: "answered {value as JSON}", "refused {text}" or "no answer". A call
// is a script expression giving the call's promise; in it send(make) posts the raw text make(key),
// key being the run's key quoted (the page cannot read it, so the bridge's own JSON.stringify is
// borrowed for that call). A call expected to be answered is waited for, however long its command
// takes on a busy machine; one expected to get no answer counts as dropped once every other call
// has its outcome, a later call is answered and a moment more has passed.
nlohmann::ordered_json outcomes_of(AppUnderTest& app, const std::vector<std::string>& calls,
                                   const nlohmann::ordered_json& expected) {
  std::string listed;
  for (const std::string& c : calls) listed += "() => " + c + ",\n";
  std::string waited;
  for (const auto& outcome : expected) waited += outcome == "no answer" ? "false," : "true,";
  return app.run_js(R"(
      const stringify = JSON.stringify;
      const send = (make) => {
        JSON.stringify = (message) => make(stringify(message.key));
        try { return QvShell.invoke('history'); }
        finally { JSON.stringify = stringify; }
      };
      const shown = (v) => v && v.files ? { names: v.files.map((f) => f.name), total: v.total } : v;
      const sent = [)" + listed + R"(].map((call) => call().then((v) => 'answered ' + stringify(shown(v)), (e) => 'refused ' + e));
      const waited = [)" + waited + R"(];
      const later = Promise.all(sent.filter((_, i) => waited[i]))
          .then(() => QvShell.invoke('job_status')).then(() => qvTestTimers.after(500)).then(() => 'no answer');
      return await Promise.all(sent.map((answer, i) => waited[i] ? answer : Promise.race([answer, later])));)");
}

TEST(ShellBridge, OwnCommandsShellCommandsAndRefusals) {
  AppUnderTest app;
  nlohmann::ordered_json status = app.run_js(call("job_status"));
  ASSERT_TRUE(status.contains("ok")) << status;
  EXPECT_EQ(status["ok"]["job"]["running"], false);
  std::vector<std::string> keys;
  for (const auto& [key, value] : status["ok"]["job"].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"running", "kind", "phase", "phone_key", "started", "est_bytes",
                                            "est_files", "error", "result", "folder"}));  // the answer's key order reaches the page
  EXPECT_TRUE(status["ok"].contains("progress"));

  EXPECT_EQ(app.run_js(call("plugin:window|title")), (nlohmann::ordered_json{{"ok", "Quorvale Backup"}}));
  EXPECT_EQ(app.run_js(call("plugin:app|version")), (nlohmann::ordered_json{{"ok", "0.1.2"}}));
  EXPECT_EQ(app.run_js(call("plugin:window|outer_size")),
            (nlohmann::ordered_json{{"ok", {{"width", 1280}, {"height", 800}}}}));
  EXPECT_EQ(app.run_js(call("plugin:window|available_monitors"))["ok"][0]["size"],
            (nlohmann::ordered_json{{"width", 1920}, {"height", 1080}}));
  EXPECT_EQ(app.run_js(call("plugin:window|cursor_position")),
            (nlohmann::ordered_json{{"refused", "Command cursor_position not found"}}));
  EXPECT_EQ(app.run_js(call("plugin:menu|new")), (nlohmann::ordered_json{{"refused", "Command new not found"}}));
  EXPECT_EQ(app.run_js(call("no_such_command")), (nlohmann::ordered_json{{"refused", "Command no_such_command not found"}}));
  EXPECT_EQ(app.run_js(call("Job_status")), (nlohmann::ordered_json{{"refused", "Command Job_status not found"}}));
  for (const char* name : {"plugin:window|close", "plugin:dialog|open", "plugin:updater|check", "plugin:Window|title",
                           "plugin:window|TITLE", "plugin:nosuch|x", "plugin:window"})
    EXPECT_EQ(app.run_js(call(name)), (nlohmann::ordered_json{{"refused", std::string("Command ") + name + " not allowed by ACL"}}));
  // Text with a lone surrogate still makes a readable message, so the call is answered.
  EXPECT_EQ(app.run_js("try { await QvShell.invoke('no_such_command', { path: 'a\\ud800b' }); } catch (e) { return e; }"),
            "Command no_such_command not found");
  // The shell's plug-in interfaces exist but reach only what the table admits.
  EXPECT_EQ(app.run_js("try { await QvShell.dialog.open({}); return 'ran'; } catch (e) { return e; }"),
            "Command plugin:dialog|open not allowed by ACL");
}

TEST(ShellBridge, MessageWithAWrongKeyGetsNoAnswer) {
  AppUnderTest app;
  const std::string race = R"(
      const post = (text) => window.webkit.messageHandlers.qvBridge.postMessage(text);
      const timeout = qvTestTimers.after(1500).then(() => 'no answer');
      const answered = (p) => p.then((v) => 'answered ' + v, (e) => 'refused ' + e);
      return await Promise.all([
        Promise.race([answered(post(JSON.stringify({ key: 'AAAAAAAAAAAAAAAAAAAA', name: 'job_status', args: {} }))), timeout]),
        Promise.race([answered(post(JSON.stringify({ name: 'job_status', args: {} }))), timeout]),
        Promise.race([answered(post('not json')), timeout]),
        Promise.race([answered(post({ key: 1 })), timeout]),
      ]);)";
  EXPECT_EQ(app.run_js(race), nlohmann::ordered_json::array({"no answer", "no answer", "no answer", "no answer"}));
  // The page's own calls still work afterwards.
  EXPECT_EQ(app.run_js("return await QvShell.invoke('plugin:window|title')"), "Quorvale Backup");
}

// A page script may post anything; nesting far deeper than any command takes is refused (or, without
// the key, dropped) and the program lives on.
TEST(ShellBridge, DeeplyNestedMessagesAreRefusedNotFatal) {
  AppUnderTest app;
  const std::string deep_calls = R"(
      const nest = (depth) => { let v = 1; for (let i = 0; i < depth; i++) v = [v]; return v; };
      const refusal = (p) => p.then((v) => 'answered ' + JSON.stringify(v), (e) => e);
      return [
        await refusal(QvShell.invoke('pause_job', nest(1000))),
        await refusal(QvShell.invoke('pause_job', { on: nest(1000) })),
        await refusal(QvShell.invoke('plugin:window|title', { x: nest(1000) })),
        await refusal(QvShell.invoke('pause_job', { on: nest(62) })),
      ];)";
  const std::string too_deep = "the value is nested more than 64 levels deep";
  EXPECT_EQ(app.run_js(deep_calls),
            nlohmann::ordered_json::array({"invalid args `args` for command `pause_job`: " + too_deep,
                                           "invalid args `args` for command `pause_job`: " + too_deep,
                                           "invalid args `args` for command `plugin:window|title`: " + too_deep,
                                           "invalid args `on` for command `pause_job`: expected true or false, found a list"}));

  const std::string raw_posts = R"(
      const post = (text) => window.webkit.messageHandlers.qvBridge.postMessage(text);
      const deep = '['.repeat(100000) + ']'.repeat(100000);
      const timeout = qvTestTimers.after(1500).then(() => 'no answer');
      const answered = (p) => p.then((v) => 'answered ' + v, (e) => 'refused ' + e);
      return await Promise.all([
        Promise.race([answered(post('{"key":"AAAAAAAAAAAAAAAAAAAA","name":' + deep + ',"args":{}}')), timeout]),
        Promise.race([answered(post('{"key":"AAAAAAAAAAAAAAAAAAAA","name":"job_status","args":' + deep + '}')), timeout]),
        Promise.race([answered(post('{"key":' + deep + ',"name":"job_status"}')), timeout]),
      ]);)";
  EXPECT_EQ(app.run_js(raw_posts), nlohmann::ordered_json::array({"no answer", "no answer", "no answer"}));
  EXPECT_EQ(app.run_js("return await QvShell.invoke('plugin:window|title')"), "Quorvale Backup");
}

// A message that names a member twice, at the top or inside `args`, or whose name cannot be read
// as text, is refused with one sentence, its command never runs, and the program lives on.
TEST(ShellBridge, RepeatedKeysAndUnreadableNamesAreRefusedOnce) {
  AppUnderTest app;
  // The page cannot read the run's key, so the bridge's own call to JSON.stringify is answered
  // once with the test's text around that key.
  const std::string sent = R"(
      const send = (make) => {
        const stringify = JSON.stringify;
        JSON.stringify = (message) => make(stringify(message.key));
        try { return QvShell.invoke('accept_terms').then((v) => 'answered ' + stringify(v), (e) => e); }
        finally { JSON.stringify = stringify; }
      };
      const accept = '"name":"accept_terms"';
      const args = '"args":{"version":4000}';
      const deep = '['.repeat(100000) + ']'.repeat(100000);
      return [
        await send((key) => '{"key":' + key + ',' + accept + ',' + args + ',' + args + '}'),
        await send((key) => '{"key":' + key + ',' + accept + ',"args":{"version":4000,"version":4000}}'),
        await send((key) => '{"key":' + key + ',' + accept + ',' + accept + ',' + args + '}'),
        await send((key) => '{"key":' + key + ',"name":' + deep + ',' + args + '}'),
        await send((key) => '{"key":' + key + ',"name":["accept_terms"],' + args + '}'),
        await send((key) => '{"key":' + key + ',' + args + '}'),
        (await QvShell.invoke('terms_info')).accepted,
      ];)";
  const std::string refused_args = "invalid args `args` for command `accept_terms`: ";
  EXPECT_EQ(app.run_js(sent), nlohmann::ordered_json::array({
                                  refused_args + "the key \"args\" is repeated in one object",
                                  refused_args + "the key \"version\" is repeated in one object",
                                  "invalid command name: the key \"name\" is repeated in one object",
                                  "invalid command name: the value is nested more than 64 levels deep",
                                  "invalid command name: expected a string, found a list",
                                  "invalid command name: expected a string, found null",
                                  0,  // the terms were never accepted
                              }));
  EXPECT_EQ(app.run_js("return await QvShell.invoke('plugin:window|title')"), "Quorvale Backup");
}

// A message is read whole: one holding a NUL anywhere is dropped unanswered, as unreadable text is,
// however readable the text before the NUL. The same message with the NUL escaped is answered.
TEST(ShellBridge, AMessageHoldingANulIsDroppedUnanswered) {
  AppUnderTest app;
  struct Case {
    const char* message;  // a script expression of the run's key (quoted): the raw message
    const char* outcome;
  };
  const Case cases[] = {
      {R"('{"key":' + key + ',"name":"history"}\u0000garbage')", "no answer"},
      {R"('{"key":' + key + ',"name":"history"}\u0000')", "no answer"},
      {R"('\u0000{"key":' + key + ',"name":"history"}')", "no answer"},
      {R"('{"key":' + key + ',"name":"hist\u0000ory"}')", "no answer"},
      {R"('{"key":' + key + ',"name":"history","args":{"note":"a\u0000b"}}')", "no answer"},
      {R"('{"key":' + key + ',"name":"history","args":{"note":"a\\u0000b"}}')", "answered []"},
      {R"('{"key":' + key + ',"name":"history"}')", "answered []"},
  };
  std::vector<std::string> calls;
  nlohmann::ordered_json outcomes = nlohmann::ordered_json::array();
  for (const Case& c : cases) {
    calls.push_back(std::string("send((key) => ") + c.message + ")");
    outcomes.push_back(c.outcome);
  }
  EXPECT_EQ(outcomes_of(app, calls, outcomes), outcomes);
  EXPECT_EQ(app.run_js("return await QvShell.invoke('plugin:window|title')"), "Quorvale Backup");
}

// Text that JavaScript can hold and UTF-8 cannot: a lone surrogate reads as U+FFFD wherever it
// stands (a command name, an argument, an object key; as it is or escaped), so each call is answered
// or refused once, with what it said. A message is still read whole: one with text after its end is
// dropped unanswered, however readable the text before it.
TEST(ShellBridge, LoneSurrogatesReadAsReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  test::PageWorld world;
  world.write_settings();
  test::write_test_file(world.documents() / ("a" + fffd + fffd + "b.txt"), "found\n");
  AppUnderTest app(world.env());
  app.run_js("await QvShell.invoke('start_backup'); return true;");
  ASSERT_TRUE(test::eventually([&] { return app.run_js("return (await QvShell.invoke('job_status')).job.running") == false; }));

  struct Case {
    const char* call;  // through QvShell.invoke, or send(make) of a raw message (see outcomes_of)
    std::string outcome;
  };
  const std::string found = R"(answered {"names":["a)" + fffd + fffd + R"(b.txt"],"total":1})";
  const Case cases[] = {
      {R"(QvShell.invoke('\uD800'))", "refused Command " + fffd + " not found"},
      {R"(QvShell.invoke('find_files', { query: '\uD800' }))", found},
      {R"(QvShell.invoke('find_files', { query: 'a\uDC00\uD800b' }))", found},
      {R"(QvShell.invoke('find_files', { '\uDFFF': 1, query: 'A' + '\uDFFF'.repeat(2) }))", found},
      {R"(QvShell.invoke('find_files', { query: '\uD800'.repeat(1000000) }))", R"(answered {"names":[],"total":0})"},
      {R"(QvShell.invoke('open_folder', { path: '/gone/\uD83D\uDE00\uDE00\uD83D' }))",
       "refused This folder is not there yet: /gone/\xF0\x9F\x98\x80" + fffd + fffd},
      {R"(QvShell.invoke('open_folder', { '\uD800': 1, '\uDBFF': 2 }))",
       "refused invalid args `args` for command `open_folder`: the key \"" + fffd + "\" is repeated in one object"},
      {R"(send((key) => '{"key":' + key + ',"name":"\uD800"}'))", "refused Command " + fffd + " not found"},
      {R"(send((key) => '{"key":' + key + ',"name":"find_files","args":{"query":"a\uDC00\uD800b"}}'))", found},
      {R"(send((key) => '{"key":' + key + ',"name":"find_files","args":{"\uDFFF":1,"query":"\\udfffb"}}'))", found},
      {R"(send((key) => '{"key":' + key + ',"name":"history"}\uD800'))", "no answer"},
  };
  std::vector<std::string> calls;
  nlohmann::ordered_json outcomes = nlohmann::ordered_json::array();
  for (const Case& c : cases) {
    calls.push_back(c.call);
    outcomes.push_back(c.outcome);
  }
  EXPECT_EQ(outcomes_of(app, calls, outcomes), outcomes);
  EXPECT_EQ(app.run_js("return await QvShell.invoke('plugin:window|title')"), "Quorvale Backup");
  EXPECT_EQ(app.close(), 0);
}

TEST(ShellBridge, PolicyBlocksForeignAndInlineScriptsAndNavigationAway) {
  AppUnderTest app;
  nlohmann::ordered_json blocked = app.run_js(R"(
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      window.inlineRan = false;
      const inline = document.createElement('script');
      inline.textContent = 'window.inlineRan = true;';
      document.head.appendChild(inline);
      const foreign = document.createElement('script');
      foreign.src = 'http://127.0.0.1:9/x.js';
      const foreignDone = new Promise((ok) => { foreign.onload = () => ok('loaded'); foreign.onerror = () => ok('blocked'); });
      document.head.appendChild(foreign);
      const picture = new Image();
      const pictureDone = new Promise((ok) => { picture.onload = () => ok('loaded'); picture.onerror = () => ok('blocked'); });
      picture.src = 'http://127.0.0.1:9/x.png';
      let fetched;
      try { await fetch('http://127.0.0.1:9/'); fetched = 'fetched'; } catch (e) { fetched = 'blocked'; }
      const foreignResult = await foreignDone;
      const pictureResult = await pictureDone;
      await new Promise((ok) => setTimeout(ok, 200));
      return { inline: window.inlineRan, foreign: foreignResult, picture: pictureResult, fetched,
               violations: violations.sort() };)");
  EXPECT_EQ(blocked["inline"], false);
  EXPECT_EQ(blocked["foreign"], "blocked");
  EXPECT_EQ(blocked["picture"], "blocked");
  EXPECT_EQ(blocked["fetched"], "blocked");
  EXPECT_EQ(blocked["violations"], nlohmann::ordered_json::array({"connect-src", "img-src", "script-src-elem", "script-src-elem"}));

  app.run_js("location.href = 'https://example.com/'; return null");
  app.run_js("await new Promise((ok) => setTimeout(ok, 500)); return null");
  EXPECT_EQ(app.window()["uri"], "quorvale://app/index.html");
  EXPECT_EQ(app.run_js("return typeof QvShell.invoke"), "function");
}

}  // namespace
}  // namespace qv
