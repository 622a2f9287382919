#include "shell/bridge_script.h"

#include <nlohmann/json.hpp>

#include "shell/page_origin.h"

namespace qv {

std::string bridge_script(const std::string& run_key) {
  using nlohmann::json;
  // Messages travel as JSON text so that what the program reads is exactly what was sent (a lone
  // surrogate goes as an escape, which the program reads as U+FFFD); the answer comes back as JSON
  // text {ok, value} and a refusal rejects with the bare sentence.
  return "(function () {\n"
         "  'use strict';\n"
         "  if (window.top !== window || location.protocol + '//' + location.host !== " +
         json(kPageOrigin).dump() +
         ") return;\n"
         "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
         "  var handler = handlers && handlers[" +
         json(kBridgeHandlerName).dump() +
         "];\n"
         "  if (!handler) return;\n"
         "  var post = handler.postMessage.bind(handler);\n"
         "  var key = " +
         json(run_key).dump() +
         ";\n"
         "  function invoke(name, args) {\n"
         "    var text;\n"
         "    try { text = JSON.stringify({ key: key, name: String(name), args: args === undefined ? {} : args }); }\n"
         "    catch (e) { return Promise.reject(String(e && e.message || e)); }\n"
         "    return post(text).then(function (raw) {\n"
         "      var answer = JSON.parse(raw);\n"
         "      if (answer.ok) return answer.value;\n"
         "      throw answer.value;\n"
         "    });\n"
         "  }\n"
         "  function plugin(name, commands) {\n"
         "    var api = {};\n"
         "    commands.forEach(function (c) {\n"
         "      api[c[0]] = function (args) { return invoke('plugin:' + name + '|' + c[1], args); };\n"
         "    });\n"
         "    return Object.freeze(api);\n"
         "  }\n"
         "  var shell = Object.freeze({\n"
         "    invoke: invoke,\n"
         "    core: Object.freeze({ invoke: invoke }),\n"
         "    dialog: plugin('dialog', [['open', 'open'], ['save', 'save'], ['message', 'message']]),\n"
         "    updater: plugin('updater', [['check', 'check'], ['download', 'download'], ['install', 'install'],\n"
         "                                ['downloadAndInstall', 'download_and_install']])\n"
         "  });\n"
         "  Object.defineProperty(window, 'QvShell', { value: shell, writable: false, configurable: false });\n"
         "})();\n";
}

}  // namespace qv
