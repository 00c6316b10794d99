// A link to a session: the session's text (the record, as the page's record
// button gives it), compressed with the browser's own deflate-raw and written
// in base64url after #session= in the page's address. The fragment never
// reaches a server. Nothing read from a link is ever put into the page's HTML.

export const largestLink = 32 << 10; // characters of the whole address
export const largestSession = 8 << 20; // bytes a link's session may unpack to
const key = '#session=';

// Whether the address carries a session.
export function holdsSession(address) {
  return new URL(address).hash.startsWith(key);
}

function base64url(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function unbase64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (text.length % 4)) % 4));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

// A stream's bytes, whole; null once they pass limit, and the rest is not read.
export async function readWhole(stream, limit) {
  const reader = stream.getReader();
  const parts = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      reader.cancel().catch(() => {});
      return null;
    }
    parts.push(value);
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

const pipe = (bytes, transform, limit) => readWhole(new Blob([bytes]).stream().pipeThrough(transform), limit);

const kib = (n) => `${Math.ceil(n / 1024)} KiB`;

// The address of this page with search (the program, the pace) and the
// session in its fragment; an Error that says why when the link would be too
// long.
export async function sessionLink(address, search, session) {
  const bytes = typeof session === 'string' ? new TextEncoder().encode(session) : session;
  const packed = await pipe(bytes, new CompressionStream('deflate-raw'), Infinity);
  const url = new URL(address);
  url.search = search;
  url.hash = '';
  const link = `${url.href}${key}${base64url(packed)}`;
  if (link.length > largestLink) {
    throw new Error(`This session makes a link of ${kib(link.length)}, longer than the ${kib(largestLink)} a link ` +
      'may have; download it with "record" instead.');
  }
  return link;
}

// The session a link carries, as bytes; an Error that says what is wrong
// with the link otherwise.
export async function linkedSession(address) {
  if (address.length > largestLink) {
    throw new Error(`This link is ${kib(address.length)} long; a link of more than ${kib(largestLink)} is not ` +
      'played.');
  }
  const fragment = new URL(address).hash;
  const packed = unbase64url(fragment.slice(key.length));
  if (!packed || packed.length === 0) {
    throw new Error('This link is damaged: its session is not written in base64url (A-Z, a-z, 0-9, - and _).');
  }
  let session;
  try {
    session = await pipe(packed, new DecompressionStream('deflate-raw'), largestSession);
  } catch {
    throw new Error('This link is damaged or cut short: its session cannot be unpacked.');
  }
  if (!session) throw new Error(`This link's session unpacks to more than ${largestSession >> 20} MiB; it is not played.`);
  return session;
}
