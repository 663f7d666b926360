#!/usr/bin/env python3
"""Kills the driver with SIGKILL at random points of command streams and checks
what the file holds afterwards.

Every round starts the driver on the same data folder, unlocks with the password
the previous rounds left, sends a random stream of creates, updates, deletes,
settings saves, password changes and wipes, and kills the driver while one call
may still be on its way. Then, with no process holding the file:
  - PRAGMA integrity_check is "ok";
  - every acknowledged write is there as acknowledged, and the one call in
    flight either happened whole or not at all (a wipe included);
  - the master-key row is whole: the next round unlocks with the expected
    password (the old or the new one when a change was in flight).

usage: crash_consistency.py DRIVER [--rounds N] [--seed S] [--ops N]
Prints one line per round and a summary; exits 1 on the first inconsistency.
"""

import argparse
import json
import os
import random
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

DEFAULT_SETTINGS = (5, "其他", "¥")


class Driver:
    def __init__(self, exe, folder):
        self.proc = subprocess.Popen([exe, "--data-dir", folder], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def send(self, cmd, args=None):
        line = json.dumps({"cmd": cmd, "args": args or {}}, ensure_ascii=False)
        self.proc.stdin.write(line.encode() + b"\n")
        self.proc.stdin.flush()

    def answer(self):
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("driver ended: " + self.proc.stderr.read().decode())
        return json.loads(line)

    def call(self, cmd, args=None):
        self.send(cmd, args)
        return self.answer()

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait()
        for f in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            f.close()

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()
        self.proc.stdout.close()
        self.proc.stderr.close()


def read_file(path):
    """What the file holds: items, settings, whether a master-key row exists."""
    con = sqlite3.connect(path)
    try:
        check = con.execute("PRAGMA integrity_check").fetchall()
        # A kill during the very first open can come before the schema is
        # laid out (or half-way through it); the next open completes it, and
        # a table that is not there yet holds nothing.
        tables = {name for (name,) in con.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}

        def rows(table, sql):
            return con.execute(sql).fetchall() if table in tables else []

        items = {row[0]: dict(zip(FIELDS, row[1:])) for row in
                 rows("items", "SELECT id, " + ", ".join(FIELDS) + " FROM items")}
        settings = rows("settings", "SELECT auto_lock_minutes, default_category, currency_symbol FROM settings")
        keys = rows("master_key", "SELECT salt, verifier, encrypted_data_key FROM master_key")
    finally:
        con.close()
    return check, items, settings[0] if settings else DEFAULT_SETTINGS, keys


class Model:
    """What the acknowledged calls say the file holds."""

    def __init__(self):
        self.items, self.settings, self.password = {}, DEFAULT_SETTINGS, None

    def copy(self):
        m = Model()
        m.items = {k: dict(v) for k, v in self.items.items()}
        m.settings, m.password = self.settings, self.password
        return m


def random_item(rng, n):
    return {"name": f"物品{n}", "category": rng.choice(["书籍", "电子产品", "其他", ""]),
            "location": rng.choice(["", "书房", "厨房"]), "quantity": rng.randint(-3, 50),
            "purchase_date": "2026-01-02", "purchase_price": rng.choice([0.0, 12.5, 99.99]),
            "warranty_date": "", "notes": "备注" * rng.randint(0, 200), "status": "在用"}


# The fields the random calls set, by name; every other column keeps its default.
FIELDS = list(random_item(random.Random(0), 0))


def next_call(rng, model, n):
    """A random call and the model it leaves when it happens."""
    after = model.copy()
    roll = rng.random()
    if model.password is None or roll < 0.03:
        after.password = f"密码{n}"
        if model.password is not None and roll < 0.015:
            after.items, after.settings, after.password = {}, DEFAULT_SETTINGS, None
            return ("wipe_all_data", {}), after, None
        return ("setup_master_password", {"password": after.password}), after, None
    if roll < 0.10:
        s = (rng.randint(0, 60), rng.choice(["书籍", "其他"]), rng.choice(["¥", "$"]))
        after.settings = s
        return ("save_settings", {"settings": dict(zip(
            ["auto_lock_minutes", "default_category", "currency_symbol"], s))}), after, None
    if model.items and roll < 0.35:
        victim = rng.choice(sorted(model.items))
        del after.items[victim]
        return ("delete_item", {"id": victim}), after, None
    if model.items and roll < 0.60:
        target = rng.choice(sorted(model.items))
        item = random_item(rng, n)
        after.items[target] = item
        return ("update_item", {"req": dict(item, id=target)}), after, None
    item = random_item(rng, n)
    return ("create_item", {"req": item}), after, item


def backup_files(folder):
    """The files of the backups folder and of one a wipe has taken them to."""
    found = []
    for name in ("backups", "backups.wiping"):
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            found += [os.path.join(name, f) for f in sorted(os.listdir(path))]
    return found


def same_items(found, expected):
    def norm(items):
        return {k: tuple(v[f] for f in FIELDS) for k, v in items.items()}
    return norm(found) == norm(expected)


def run(exe, rounds, seed, ops):
    rng = random.Random(seed)
    folder = tempfile.mkdtemp(prefix="stowage-crash-")
    path = os.path.join(folder, "stowage.db")
    model, n, in_flight_kills, wipes_in_flight = Model(), 0, 0, 0
    for r in range(rounds):
        driver = Driver(exe, folder)
        if model.password is not None:
            answer = driver.call("unlock", {"password": model.password})
            if answer != {"ok": None}:
                return fail(r, f"unlock with the expected password: {answer}")
        kill_at = rng.randint(0, ops)
        pending = None
        for i in range(kill_at + 1):
            n += 1
            (cmd, args), after, created = next_call(rng, model, n)
            if i == kill_at and model.password is not None and rng.random() < 0.25:
                # A quarter of the kills land on a wipe, the call with the most to lose.
                (cmd, args), created = ("wipe_all_data", {}), None
                after = Model()
            backups_before = backup_files(folder)
            driver.send(cmd, args)
            if i == kill_at:
                time.sleep(rng.uniform(0, 0.004))
                pending = (cmd, after, created)
                break
            answer = driver.answer()
            if "ok" not in answer:
                return fail(r, f"{cmd} refused: {answer}")
            if cmd == "create_item":
                after.items[answer["ok"]["id"]] = created
            # After a wipe the core is locked and has no password: the next
            # call made is a setup.
            model = after
        driver.kill()

        check, items, settings, keys = read_file(path)
        if check != [("ok",)]:
            return fail(r, f"integrity_check: {check}")
        cmd, after, created = pending
        if cmd == "create_item":
            extra = set(items) - set(model.items)
            if extra:
                (new_id,) = extra
                after.items[new_id] = created
        before_ok = same_items(items, model.items) and settings == model.settings
        after_ok = same_items(items, after.items) and settings == after.settings
        if not (before_ok or after_ok):
            return fail(r, f"{cmd} in flight left neither the state before nor after it")
        applied = after_ok and not before_ok
        whole = all(len(k) == 3 and all(k) for k in keys) and len(keys) <= 1
        if cmd == "wipe_all_data":
            wipes_in_flight += 1
            gone = not items and not keys and settings == DEFAULT_SETTINGS
            kept = before_ok and len(keys) == 1
            if not (gone or kept) or not whole:
                return fail(r, "wipe was neither all nor nothing")
            # The next start settles the backups: back with the rows, or gone with them.
            Driver(exe, folder).close()
            backups_after = backup_files(folder)
            if backups_after != ([] if gone else backups_before):
                return fail(r, f"wipe {'took the rows' if gone else 'kept the rows'} but left backups "
                               f"{backups_after} (before: {backups_before})")
            model = after if gone else model
        elif cmd == "setup_master_password":
            if not whole or (model.password is not None and not keys):
                return fail(r, f"master-key row after an interrupted setup: {keys}")
            model = model.copy()
            if keys:
                # Which password stands is found by unlocking: the new one
                # first; otherwise the next round must unlock with the old one.
                probe = Driver(exe, folder)
                if probe.call("unlock", {"password": after.password}) == {"ok": None}:
                    model.password = after.password
                probe.close()
                applied = model.password == after.password
                if model.password is None:
                    return fail(r, "a master-key row that opens with no password given")
        else:
            if not whole or bool(keys) != (model.password is not None):
                return fail(r, f"master-key row after {cmd}: {keys}")
            model = after if applied else model
        in_flight_kills += 1
        print(f"round {r + 1}: killed during {cmd} ({'applied' if applied else 'not applied'}); {len(items)} items")
    print(f"{rounds} rounds, {n} calls, {in_flight_kills} kills with a call in flight, "
          f"{wipes_in_flight} during a wipe: nothing acknowledged was lost")
    return 0


def fail(round_index, why):
    print(f"FAIL round {round_index + 1}: {why}")
    return 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("driver")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--ops", type=int, default=40)
    a = parser.parse_args()
    seed = a.seed if a.seed is not None else random.randrange(1 << 32)
    print(f"seed {seed}")
    sys.exit(run(a.driver, a.rounds, seed, a.ops))


if __name__ == "__main__":
    main()
