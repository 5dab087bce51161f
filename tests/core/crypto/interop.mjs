// Checks the encryption formats against an independent implementation: Node's crypto module (its
// own OpenSSL build, driven through a different API). Run by ctest:
//
//   node interop.mjs <crypto_interop_tool> cpp-to-node   records made in C++ open here
//   node interop.mjs <crypto_interop_tool> node-to-cpp   records made here open in C++

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';

const [tool, direction] = process.argv.slice(2);
const TAG_BYTES = 16;

const fromBase64 = (text) => {
  const bytes = Buffer.from(text, 'base64');
  // Buffer.from skips characters it does not know; the records must hold canonical Base64.
  assert.equal(bytes.toString('base64'), text, `not canonical Base64: ${text}`);
  return bytes;
};

function open(key, { iv, ct }) {
  const sealed = fromBase64(ct);
  const decipher = crypto.createDecipheriv('aes-256-gcm', key, fromBase64(iv));
  decipher.setAuthTag(sealed.subarray(sealed.length - TAG_BYTES));
  return Buffer.concat([decipher.update(sealed.subarray(0, sealed.length - TAG_BYTES)), decipher.final()]).toString(
    'utf8',
  );
}

function seal(key, text) {
  const iv = crypto.randomBytes(12);
  const cipher = crypto.createCipheriv('aes-256-gcm', key, iv);
  const ct = Buffer.concat([cipher.update(text, 'utf8'), cipher.final(), cipher.getAuthTag()]);
  return { iv: iv.toString('base64'), ct: ct.toString('base64') };
}

const pbkdf2 = (password, salt, iterations) => crypto.pbkdf2Sync(Buffer.from(password, 'utf8'), salt, iterations, 32, 'sha256');

function cppToNode() {
  const made = JSON.parse(execFileSync(tool, ['seal'], { encoding: 'utf8' }));
  const { plaintext } = made;

  assert.deepEqual(Object.keys(made.envelope), ['v', 'enc', 'iv', 'ct']);
  assert.equal(made.envelope.v, 1);
  assert.equal(made.envelope.enc, 'aes-256-gcm');
  assert.equal(fromBase64(made.envelope.iv).length, 12);
  assert.equal(open(fromBase64(made.key), made.envelope), plaintext);

  const passwordEnvelope = made.passwordEnvelope;
  assert.deepEqual(Object.keys(passwordEnvelope), ['enc', 'kdf', 'iterations', 'salt', 'iv', 'ct']);
  assert.equal(passwordEnvelope.kdf, 'pbkdf2-sha256');
  assert.equal(passwordEnvelope.iterations, 310000);
  assert.equal(fromBase64(passwordEnvelope.salt).length, 16);
  const backupKey = pbkdf2(made.password, fromBase64(passwordEnvelope.salt), passwordEnvelope.iterations);
  assert.equal(open(backupKey, passwordEnvelope), plaintext);
  assert.throws(() => open(pbkdf2('another password', fromBase64(passwordEnvelope.salt), 310000), passwordEnvelope));

  const verifier = JSON.parse(made.verifier);
  assert.deepEqual(Object.keys(verifier), ['v', 'iterations', 'salt', 'hash']);
  assert.equal(verifier.iterations, 210000);
  assert.equal(fromBase64(verifier.salt).length, 16);
  assert.equal(
    pbkdf2(made.verifierPassword, fromBase64(verifier.salt), verifier.iterations).toString('base64'),
    verifier.hash,
  );

  // The data key is plain PBKDF2 of the password: it opens the check and what the loaded key sealed.
  const params = JSON.parse(made.params);
  assert.deepEqual(Object.keys(params), ['v', 'iterations', 'salt', 'check']);
  assert.equal(params.iterations, 310000);
  const dataKey = pbkdf2(made.paramsPassword, fromBase64(params.salt), params.iterations);
  assert.ok(open(dataKey, params.check).length > 0);
  assert.equal(made.loadedKeyEnvelope.salt, params.salt);
  assert.equal(open(dataKey, made.loadedKeyEnvelope), plaintext);
}

function nodeToCpp() {
  const plaintext = JSON.stringify({ made: 'by Node', text: 'Grüße – ✓ 😀', list: [1, 2.5, null] });
  const key = crypto.randomBytes(32);
  const password = 'node backup pässword';
  const salt = crypto.randomBytes(16);
  const verifierSalt = crypto.randomBytes(16);
  const input = {
    key: key.toString('base64'),
    envelope: { v: 1, enc: 'aes-256-gcm', ...seal(key, plaintext) },
    password,
    passwordEnvelope: {
      enc: 'aes-256-gcm',
      kdf: 'pbkdf2-sha256',
      iterations: 310000,
      salt: salt.toString('base64'),
      ...seal(pbkdf2(password, salt, 310000), plaintext),
    },
    verifierPassword: 'node lock',
    verifier: JSON.stringify({
      v: 1,
      iterations: 210000,
      salt: verifierSalt.toString('base64'),
      hash: pbkdf2('node lock', verifierSalt, 210000).toString('base64'),
    }),
  };
  const opened = JSON.parse(execFileSync(tool, ['open'], { input: JSON.stringify(input), encoding: 'utf8' }));
  assert.deepEqual(opened, {
    envelope: plaintext,
    passwordEnvelope: plaintext,
    verifier: true,
    wrongVerifier: false,
  });
}

if (direction === 'cpp-to-node') cppToNode();
else if (direction === 'node-to-cpp') nodeToCpp();
else {
  console.error('usage: node interop.mjs <tool> cpp-to-node|node-to-cpp');
  process.exit(64);
}
