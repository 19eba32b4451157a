// The relay of TScriptBridge. It runs in a script world of its own in the top frame,
// which page script cannot reach, wrapped by the bridge in a function that first runs
// qwebchannel.js and defines `config` ({secret}). The channel, the secret and the
// document's token stay in this world; the page's half of the bridge gets a message
// port, and whatever comes through it is only a request: the bridge decides.
"use strict";
const secret = config.secret;
const ports = new MessageChannel();
const page = ports.port1;
let token = null;

function forward(bridge, message) {
  if (message === null || typeof message !== "object") return;
  switch (message.op) {
    case "call":
      bridge.call(secret, token, Number(message.callId) | 0, String(message.handle),
                  String(message.member), Number(message.flags) | 0,
                  Array.isArray(message.args) ? message.args : []);
      break;
    case "release":
      bridge.release(secret, token, String(message.handle));
      break;
    case "pageCallDone":
      bridge.pageCallDone(secret, token, Number(message.callId) | 0, message.ok === true,
                          [message.value === undefined ? null : message.value]);
      break;
  }
}

new QWebChannel(qt.webChannelTransport, (channel) => {
  const bridge = channel.objects.qdxbridge;
  // Signals go to every document's relay; each takes only its own.
  bridge.callDone.connect((to, callId, answer) => {
    if (to === token) page.postMessage({ op: "callDone", callId, answer });
  });
  bridge.pageCall.connect((to, callId, fnId, args) => {
    if (to === token) page.postMessage({ op: "pageCall", callId, fnId, args });
  });
  bridge.rootsChanged.connect((to, roots) => {
    if (to === token) page.postMessage({ op: "roots", roots });
  });
  // Until the browser shows this document, the bridge answers nothing: ask again.
  let tries = 0;
  const hello = () => bridge.hello(secret, String(window.location.href), (answer) => {
    if (answer && typeof answer.token === "string") {
      token = answer.token;
      page.postMessage({ op: "roots", roots: answer.roots });
      // The page's requests wait in the port until this.
      page.onmessage = (event) => forward(bridge, event.data);
    } else if (++tries < 400) {
      setTimeout(hello, 25);
    }
  });
  hello();
});

window.postMessage({ qdxBridge: "port" }, "*", [ports.port2]);
