// The page's half of TScriptBridge, run in the page's own world: window.NAME proxies
// whose calls go through a message port to the bridge's relay, which lives in a world
// page script cannot reach. Wrapped by the bridge in a function that defines `config`
// ({roots: {name: [scope, origin, path]}}), the names a document defines at once so
// that its first script finds them. Nothing here is secret and nothing here decides:
// the bridge answers only what the page's real address and document may reach.
"use strict";
const GET = 3;  // DISPATCH_METHOD | DISPATCH_PROPERTYGET: a get or a call
const PUT = 4;  // DISPATCH_PROPERTYPUT
const ANY_PAGE = 0;
const ORIGIN = 1;

// name -> handle, as the relay gives them for this document.
const rootHandles = new Map();
let relay = null;
let ready;
const bridgeReady = new Promise((resolve) => { ready = resolve; });

// The relay posts its port to this window once; a frame's message is not it.
function onPort(event) {
  if (relay !== null || event.source !== window || event.data === null ||
      typeof event.data !== "object" || event.data.qdxBridge !== "port" ||
      event.ports.length !== 1)
    return;
  event.stopImmediatePropagation();
  relay = event.ports[0];
  relay.onmessage = (message) => onRelay(message.data);
}
window.addEventListener("message", onPort, true);

function onRelay(message) {
  if (message === null || typeof message !== "object") return;
  if (message.op === "roots") {
    defineRoots(message.roots);
    ready(relay);
  } else if (message.op === "callDone") {
    onCallDone(message.callId, message.answer);
  } else if (message.op === "pageCall") {
    onPageCall(message.callId, message.fnId, message.args);
  }
}

// Calls run in order, one at a time; a page function that native code calls while a
// call waits gets a queue of its own, so its calls are not stuck behind that one.
const queues = [Promise.resolve()];
function enqueue(task) {
  const k = queues.length - 1;
  const done = queues[k].then(task);
  queues[k] = done.catch(() => {});
  return done;
}

// Answers come back as callDone signals: [true, value] or [false, description, hr].
const calls = new Map();
let nextCall = 1;
function invoke(handle, member, flags, args) {
  return bridgeReady.then((port) => new Promise((resolve, reject) => {
    const callId = nextCall++;
    calls.set(callId, { resolve, reject });
    port.postMessage({ op: "call", callId, handle, member, flags, args });
  }));
}

function onCallDone(callId, answer) {
  const call = calls.get(callId);
  if (call === undefined) return;
  calls.delete(callId);
  if (answer[0]) {
    call.resolve(decode(answer[1]));
  } else {
    const error = new Error(answer[1]);
    error.number = answer[2];
    error.hr = answer[2];
    call.reject(error);
  }
}

// A proxy stands for a node: a known object {handle} or published name {root}, or a
// pending member access or call {parent, member, args}. A pending node is thenable; a
// known object is not, so that awaiting it gives the proxy itself.
const nodes = new WeakMap();
const released = new FinalizationRegistry((handle) => {
  bridgeReady.then((port) => port.postMessage({ op: "release", handle }));
});

function objectProxy(handle) {
  const proxy = makeProxy({ handle });
  released.register(proxy, handle);
  return proxy;
}

function makeProxy(node) {
  const proxy = new Proxy(function () {}, {
    get(target, name) {
      if (typeof name !== "string") return undefined;
      if (name === "then") {
        if (node.handle !== undefined || node.root !== undefined) return undefined;
        return (onValue, onError) => settle(node).then(onValue, onError);
      }
      return makeProxy({ parent: node, member: name });
    },
    set(target, name, value) {
      if (typeof name !== "string") return false;
      enqueue(async () => invoke(await handleOf(node), name, PUT, [await encode(value)]));
      return true;
    },
    apply(target, self, args) {
      if (node.member === undefined) throw new TypeError("The object is not a function.");
      const call = { parent: node.parent, member: node.member, args };
      call.promise = enqueue(() => evaluate(call));
      return makeProxy(call);
    },
  });
  nodes.set(proxy, node);
  return proxy;
}

// From outside a queued task: a member access waits for its turn.
function settle(node) {
  if (!node.promise) node.promise = enqueue(() => evaluate(node));
  return node.promise;
}

// Inside a queued task: a member access that nothing awaited yet runs at once.
function valueOf(node) {
  if (!node.promise) node.promise = evaluate(node);
  return node.promise;
}

async function handleOf(node) {
  if (node.handle !== undefined) return node.handle;
  if (node.root !== undefined) {
    await bridgeReady;
    const handle = rootHandles.get(node.root);
    if (handle === undefined) throw new Error("The object is not available to this page.");
    return handle;
  }
  const value = await valueOf(node);
  const known = nodes.get(value);
  if (known === undefined || known.handle === undefined)
    throw new TypeError("'" + node.member + "' is not an object.");
  return known.handle;
}

async function evaluate(node) {
  const handle = await handleOf(node.parent);
  const args = [];
  for (const arg of node.args || []) args.push(await encode(arg));
  return invoke(handle, node.member, GET, args);
}

const functions = new Map();
let nextFunction = 1;

async function encode(value) {
  const node = nodes.get(value);
  if (node !== undefined) {
    if (node.handle !== undefined || node.root !== undefined) return { $obj: await handleOf(node) };
    return encode(await valueOf(node));
  }
  if (value === undefined) return { $u: 1 };
  if (value === null || typeof value === "string" || typeof value === "boolean") return value;
  if (typeof value === "number") return value;
  if (value instanceof Date) return { $date: value.getTime() };
  if (typeof value === "function") {
    const id = nextFunction++;
    functions.set(id, value);
    return { $fn: id };
  }
  throw new TypeError("Only text, numbers, booleans, null, undefined, dates, functions and "
                      + "objects of this page can be passed.");
}

function decode(value) {
  if (value === null || typeof value !== "object") return value;
  if (Array.isArray(value)) return value.map(decode);
  if (value.$obj !== undefined) return objectProxy(value.$obj);
  if (value.$date !== undefined) return new Date(value.$date);
  return undefined;  // {$u: 1}
}

async function onPageCall(callId, fnId, args) {
  const fn = functions.get(fnId);
  queues.push(Promise.resolve());
  let ok = true;
  let value;
  try {
    if (fn === undefined) throw new Error("The page function is gone.");
    value = await encode(await fn.apply(undefined, args.map(decode)));
  } catch (error) {
    ok = false;
    value = String(error && error.message !== undefined ? error.message : error);
  }
  // The calls the function queued and did not await belong to its answer too.
  await queues[queues.length - 1];
  queues.pop();
  (await bridgeReady).postMessage({ op: "pageCallDone", callId, ok, value });
}

// roots from the relay: {name: handle}. A name that arrives later (the browser
// published it while this document was live) is defined then.
const defined = new Set();
function defineRoot(name) {
  if (defined.has(name)) return;
  defined.add(name);
  Object.defineProperty(window, name, {
    value: makeProxy({ root: name }),
    configurable: true,
    enumerable: false,
    writable: true,
  });
}
function defineRoots(roots) {
  if (roots === null || typeof roots !== "object") return;
  for (const name of Object.keys(roots)) {
    rootHandles.set(name, String(roots[name]));
    defineRoot(name);
  }
}

// The names this document may define before the relay answers: published for any
// page, for this origin, or for this origin and path.
for (const name of Object.keys(config.roots)) {
  const [scope, origin, path] = config.roots[name];
  if (scope === ANY_PAGE ||
      (origin === window.location.origin &&
       (scope === ORIGIN || path.toLowerCase() === window.location.pathname.toLowerCase())))
    defineRoot(name);
}
