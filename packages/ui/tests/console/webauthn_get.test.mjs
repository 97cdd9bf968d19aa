// The page-side passkey script, run as the eval channel runs it, with the browser's credential
// store played by the test.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";

const script = readFileSync(
  new URL("../../src/console/webauthn_get.js", import.meta.url),
  "utf8",
);
const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;

// Runs the script with `options` as the program's one message; `get` plays
// navigator.credentials.get. Gives the messages the script sent and the request the browser saw.
async function run(options, get) {
  const sent = [];
  const requests = [];
  const channel = {
    recv: () => Promise.resolve(options),
    send: (message) => sent.push(message),
  };
  const navigator = {
    credentials: {
      get: async (request) => {
        requests.push(request);
        return get(request);
      },
    },
  };
  await new AsyncFunction("channel", "navigator", script)(channel, navigator);
  return { sent, request: requests[0] };
}

const bytes = (...values) => new Uint8Array(values).buffer;

function credential({ userHandle = null } = {}) {
  return {
    id: "Y3JlZC0x",
    type: "public-key",
    rawId: bytes(0xfb, 0xff),
    response: {
      clientDataJSON: bytes(0x7b, 0x7d),
      authenticatorData: bytes(1, 2, 3),
      signature: bytes(0x3e, 0x3f, 0xff, 0xfe),
      userHandle,
    },
  };
}

test("the timeout defaults to 120 s when absent or false-like and is kept otherwise", async () => {
  const cases = [
    [{}, 120000],
    [{ timeout: 0 }, 120000],
    [{ timeout: null }, 120000],
    [{ timeout: 30000 }, 30000],
  ];
  for (const [extra, expected] of cases) {
    const { request } = await run({ challenge: "AA", ...extra }, () => credential());
    assert.equal(request.publicKey.timeout, expected, JSON.stringify(extra));
  }
});

test("the challenge and the credential ids are decoded from base64url", async () => {
  const cases = [
    ["q83vEjRWeJA", [0xab, 0xcd, 0xef, 0x12, 0x34, 0x56, 0x78, 0x90]], // padded with one "="
    ["-_8", [0xfb, 0xff]], // "-" and "_" stand for "+" and "/"
    ["AQID", [1, 2, 3]], // a multiple of 4 gets no padding
  ];
  for (const [text, expected] of cases) {
    const { request } = await run({ challenge: text, rpId: "trelm.test" }, () => credential());
    assert.deepEqual([...request.publicKey.challenge], expected, text);
    assert.equal(request.publicKey.rpId, "trelm.test"); // other members pass unchanged
    assert.equal("allowCredentials" in request.publicKey, false);
  }

  const { request } = await run(
    {
      challenge: "AA",
      allowCredentials: [
        { id: "AQID", type: "public-key", transports: ["internal"] },
        { id: "-_8", type: "public-key" },
      ],
    },
    () => credential(),
  );
  const [first, second] = request.publicKey.allowCredentials;
  assert.deepEqual([...first.id], [1, 2, 3]);
  assert.equal(first.type, "public-key");
  assert.deepEqual(first.transports, ["internal"]);
  assert.deepEqual([...second.id], [0xfb, 0xff]);
});

test("the credential comes back with base64url fields and a null user handle when absent", async () => {
  const { sent } = await run({ challenge: "AA" }, () => credential());
  assert.deepEqual(sent, [
    {
      ok: {
        id: "Y3JlZC0x",
        rawId: "-_8",
        type: "public-key",
        response: {
          clientDataJSON: "e30",
          authenticatorData: "AQID",
          signature: "Pj___g",
          userHandle: null,
        },
      },
    },
  ]);

  const withHandle = await run({ challenge: "AA" }, () =>
    credential({ userHandle: bytes(0xff, 0xee) }),
  );
  assert.equal(withHandle.sent[0].ok.response.userHandle, "_-4");
});

test("a failure answers with the exception's name, or its text when it has none", async () => {
  const named = (name) => {
    const error = new Error("refused");
    error.name = name;
    return error;
  };
  const cases = [
    [() => { throw named("NotAllowedError"); }, "NotAllowedError"],
    [() => { throw named(""); }, "refused"], // no name: the text of the exception
    [() => { throw "plain failure"; }, "plain failure"],
  ];
  for (const [get, expected] of cases) {
    const { sent } = await run({ challenge: "AA" }, get);
    assert.deepEqual(sent, [{ error: expected }]);
  }

  // A challenge that is not base64url fails before the browser is asked.
  const broken = await run({ challenge: "A" }, () => credential());
  assert.equal(broken.request, undefined);
  assert.equal(broken.sent.length, 1);
  assert.equal(typeof broken.sent[0].error, "string");
  assert.notEqual(broken.sent[0].error, "");
});
