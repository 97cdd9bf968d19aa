// Runs one Web Authentication get operation with the request options that arrive as the
// channel's first message, and answers {ok: credential} or {error: name}. Binary fields travel
// as base64url text (base64 with "-" and "_", without "=" padding).
function fromBase64Url(text) {
  let base64 = text.replace(/-/g, "+").replace(/_/g, "/");
  while (base64.length % 4 !== 0) base64 += "=";
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function toBase64Url(buffer) {
  const bytes = new Uint8Array(buffer);
  let binary = "";
  for (let i = 0; i < bytes.length; i++) binary += String.fromCharCode(bytes[i]);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

const options = await channel.recv();
try {
  const publicKey = Object.assign({}, options);
  if (!publicKey.timeout) publicKey.timeout = 120000;
  publicKey.challenge = fromBase64Url(publicKey.challenge);
  if (publicKey.allowCredentials) {
    publicKey.allowCredentials = publicKey.allowCredentials.map(function (entry) {
      return Object.assign({}, entry, { id: fromBase64Url(entry.id) });
    });
  }
  const credential = await navigator.credentials.get({ publicKey: publicKey });
  const response = credential.response;
  channel.send({
    ok: {
      id: credential.id,
      rawId: toBase64Url(credential.rawId),
      type: credential.type,
      response: {
        clientDataJSON: toBase64Url(response.clientDataJSON),
        authenticatorData: toBase64Url(response.authenticatorData),
        signature: toBase64Url(response.signature),
        userHandle: response.userHandle ? toBase64Url(response.userHandle) : null,
      },
    },
  });
} catch (e) {
  channel.send({ error: e && e.name ? e.name : String(e) });
}
