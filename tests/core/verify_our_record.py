#!/usr/bin/python3
"""Checks a master-key record made by our core with an independent
implementation (python3-argon2, python3-cryptography): the verifier verifies
the password, and the key derived over the stored salt unwraps a 32-byte data
key. Exits 77 (skipped) when those modules are missing.

usage: verify_our_record.py DRIVER
"""

import base64
import json
import os
import sqlite3
import subprocess
import sys
import tempfile

try:
    from argon2 import PasswordHasher
    from argon2.low_level import Type, hash_secret_raw
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM
except ImportError as e:
    print(f"skipped: {e}")
    sys.exit(77)

PASSWORD = "我们的 record ✓"
folder = tempfile.mkdtemp(prefix="stowage-kat-")
call = json.dumps({"cmd": "setup_master_password", "args": {"password": PASSWORD}}, ensure_ascii=False)
out = subprocess.run([sys.argv[1], "--data-dir", folder], input=call + "\n", capture_output=True, text=True, check=True)
assert out.stdout.strip() == '{"ok":null}', out.stdout

con = sqlite3.connect(os.path.join(folder, "stowage.db"))
salt, verifier, wrapped = con.execute("SELECT salt, verifier, encrypted_data_key FROM master_key").fetchone()
con.close()

failures = []
if not verifier.startswith("$argon2id$v=19$m=19456,t=2,p=1$"):
    failures.append(f"verifier parameters: {verifier}")
try:
    PasswordHasher().verify(verifier, PASSWORD)
except Exception as e:  # noqa: BLE001 - any refusal is the finding
    failures.append(f"verifier does not verify: {e!r}")
try:
    PasswordHasher().verify(verifier, PASSWORD + "x")
    failures.append("verifier accepts a wrong password")
except Exception:  # noqa: BLE001
    pass

kek = hash_secret_raw(PASSWORD.encode(), base64.b64decode(salt, validate=True), time_cost=2, memory_cost=19456,
                      parallelism=1, hash_len=32, type=Type.ID)
blob = base64.b64decode(wrapped, validate=True)
try:
    plain = AESGCM(kek).decrypt(blob[:12], blob[12:], None)
    if len(base64.b64decode(plain, validate=True)) != 32:
        failures.append(f"data key of {len(base64.b64decode(plain))} bytes")
except Exception as e:  # noqa: BLE001
    failures.append(f"data key does not unwrap: {e!r}")

for f in failures:
    print("FAIL -", f)
print("ok - our record verifies and unwraps in an independent implementation" if not failures else "")
sys.exit(1 if failures else 0)
