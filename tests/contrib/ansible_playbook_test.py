#!/usr/bin/python3
# The Ansible module of contrib/ansible run by ansible-playbook against localhost over sample
# installations in mixed states: once in check mode (it touches nothing and reports the changes
# the real run then makes), once for real (the wanted state is reached), once more (no change,
# no file touched, byte for byte and time for time), and over an installation that cannot be
# used (failed, with ptmcfg's message). Exits 77, a skip, without ansible-playbook.
import argparse
import json
import os
import shutil
import subprocess
import sys

WANTED_SETTINGS = {"page_delay": 9, "beep_when_done": True, "menu_type": "PULL DOWN",
                   "drive_map": "ABCDE"}
WANTED_SVGA = "Acme SuperView 1024"
WANTED_PRINTER = "Bramble Inkline 24"
# Where the block of run-time defaults begins in PTM.EXE, and the menu type's word in it.
BLOCK_OFFSET = 171250
MENU_TYPE_OFFSET = 26

PLAYBOOK = """\
- hosts: localhost
  connection: local
  gather_facts: false
  tasks:
    - name: Installations to the house settings
      ptminstl:
        path: "{{ item }}"
        ptmcfg: "{{ ptmcfg_program }}"
        settings: "{{ wanted_settings }}"
        svga: "{{ wanted_svga }}"
        printer: "{{ wanted_printer }}"
      loop: "{{ installations }}"
      register: outcome
      ignore_errors: "{{ expect_failure | default(false) }}"
    - name: The outcome, for the test to read
      ansible.builtin.copy:
        content: "{{ outcome | to_json }}"
        dest: "{{ outcome_file }}"
      check_mode: false
"""

failures = []


def check(condition, what):
    """Records `what` as a failure unless `condition` holds."""
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


def run(command, **kwargs):
    """Runs `command`, returning the completed process; stops the test when it cannot start."""
    return subprocess.run(command, capture_output=True, text=True, check=False, **kwargs)


def snapshot(top):
    """Returns every file under `top` with its bytes and modification time."""
    files = {}
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[path] = (f.read(), os.stat(path).st_mtime_ns)
    return files


def make_installations(args, top):
    """Makes the sample installations in their mixed states; returns their directories."""
    def ptmcfg(directory, *words):
        done = run([args.ptmcfg, "-C", directory] + list(words))
        if done.returncode != 0:
            sys.exit("ptmcfg %s: %s" % (" ".join(words), done.stderr))

    directories = {}
    for name in ("fresh", "wanted", "no_svga", "printer_copy_differs", "menu_type_unknown"):
        directory = os.path.join(top, name)
        if run([args.sample, directory]).returncode != 0:
            sys.exit("the sample program failed for " + directory)
        directories[name] = directory
    ptmcfg(directories["wanted"], "set", "page_delay=9", "beep_when_done=YES", "drive_map=ABCDE")
    ptmcfg(directories["wanted"], "install", "svga", WANTED_SVGA)
    ptmcfg(directories["no_svga"], "install", "svga", "none")
    ptmcfg(directories["no_svga"], "set", "page_delay=0", "menu_type=DROP DOWN")
    # The installed printer driver's last byte altered: the same name, another copy.
    differs = directories["printer_copy_differs"]
    ptmcfg(differs, "set", "page_delay=9", "beep_when_done=YES", "drive_map=ABCDE")
    ptmcfg(differs, "install", "svga", WANTED_SVGA)
    entries = json.loads(run([args.ptmres, "list", os.path.join(differs, "PTM.RES"),
                              "--json"]).stdout)
    printer = [e for e in entries if e.get("driver") == WANTED_PRINTER][0]
    following = [e for e in entries if e["index"] == printer["index"] + 1][0]
    last_byte = following["offset"] - 1
    with open(os.path.join(differs, "PTM.RES"), "r+b") as f:
        f.seek(last_byte)
        byte = f.read(1)[0]
        f.seek(last_byte)
        f.write(bytes([byte ^ 0x5A]))
    # A menu type of 0, which the installer shows no word for and cannot change.
    with open(os.path.join(directories["menu_type_unknown"], "PTM.EXE"), "r+b") as f:
        f.seek(BLOCK_OFFSET + MENU_TYPE_OFFSET)
        f.write(b"\0\0")
    return directories


def play(args, top, installations, name, extra=(), expect_failure=False):
    """Runs the playbook over `installations`; returns the registered outcome's results by
    installation, and what ansible-playbook printed."""
    outcome_file = os.path.join(top, "outcome-%s.json" % name)
    variables = {
        "ptmcfg_program": args.ptmcfg,
        "wanted_settings": WANTED_SETTINGS,
        "wanted_svga": WANTED_SVGA,
        "wanted_printer": WANTED_PRINTER,
        "installations": installations,
        "outcome_file": outcome_file,
        "expect_failure": expect_failure,
        "ansible_python_interpreter": "/usr/bin/python3",
    }
    playbook = os.path.join(top, "playbook.yml")
    with open(playbook, "w") as f:
        f.write(PLAYBOOK)
    environment = dict(os.environ, ANSIBLE_LIBRARY=args.library, ANSIBLE_NOCOLOR="1",
                       ANSIBLE_LOCAL_TEMP=os.path.join(top, "ansible-tmp"),
                       ANSIBLE_REMOTE_TEMP=os.path.join(top, "ansible-remote-tmp"),
                       ANSIBLE_HOME=os.path.join(top, "ansible-home"),
                       ANSIBLE_RETRY_FILES_ENABLED="0", ANSIBLE_PYTHON_INTERPRETER="/usr/bin/python3")
    done = run([args.ansible_playbook, "-i", "localhost,", playbook,
                "-e", json.dumps(variables)] + list(extra), env=environment)
    if not os.path.exists(outcome_file):
        sys.exit("ansible-playbook %s wrote no outcome (%d):\n%s\n%s"
                 % (name, done.returncode, done.stdout, done.stderr))
    with open(outcome_file) as f:
        results = json.load(f)["results"]
    os.unlink(outcome_file)
    return {r["item"]: r for r in results}, done.stdout + done.stderr


def check_failure_messages(library):
    """Checks the module's reading of a failed run: the message of ptmcfg's error object, the
    file named where the message does not name it, and standard error where there is no
    object."""
    sys.dont_write_bytecode = True  # nothing is written into the source tree
    sys.path.insert(0, library)
    import ptminstl  # pylint: disable=import-outside-toplevel
    error = {"error": {"status": 75, "file": "/srv/ptm/lab1/PTM.EXE",
                       "message": "Error locating PTM.EXE: in use by another program",
                       "cause": None}, "warnings": []}
    cases = [
        (75, json.dumps(error), "ptmcfg: Error locating PTM.EXE: in use\n",
         "/srv/ptm/lab1/PTM.EXE: Error locating PTM.EXE: in use by another program"),
        (1, "", "ptmcfg: warning: something\nptmcfg: Write error\n", "Write error"),
        (2, "", "", "ptmcfg failed with exit status 2"),
    ]
    for status, stdout, stderr, wanted in cases:
        message, details = ptminstl.failure_message(status, stdout, stderr)
        check(message == wanted, "failure message %r, not %r" % (message, wanted))
        check(details["rc"] == status, "failure rc %r" % details)
    check(ptminstl.setting_text(True) == "YES" and ptminstl.setting_text(9) == "9",
          "setting texts")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--ptmcfg", "--ptmres", "--sample", "--library", "--work"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    args.ansible_playbook = shutil.which("ansible-playbook")
    if args.ansible_playbook is None:
        print("ansible-playbook is not installed: skipped")
        return 77
    shutil.rmtree(args.work, ignore_errors=True)
    top = os.path.join(args.work, "installations")
    os.makedirs(top)
    directories = make_installations(args, top)
    installations = sorted(directories.values())
    expected_changed = {directories[n]: n != "wanted" for n in directories}

    # Check mode: nothing touched, the changes reported.
    before = snapshot(top)
    checked, _ = play(args, args.work, installations, "check", ["--check", "--diff"])
    check(snapshot(top) == before, "check mode touched a file")
    for directory, changed in expected_changed.items():
        check(checked[directory]["changed"] == changed,
              "check mode: %s changed %s" % (directory, checked[directory]["changed"]))
        check(not checked[directory].get("failed"), "check mode failed: %s" % checked[directory])

    # The real run: the same changes, the wanted state reached.
    applied, printed = play(args, args.work, installations, "apply", ["--diff"])
    for directory in installations:
        for member in ("changed", "changes", "kept", "diff"):
            check(applied[directory].get(member) == checked[directory].get(member),
                  "%s: %s of the run is not that of check mode: %s against %s"
                  % (directory, member, applied[directory].get(member),
                     checked[directory].get(member)))
        state = json.loads(run([args.ptmcfg, "-C", directory, "show", "--json"]).stdout)
        unknown = "menu_type_unknown" in directory
        for name, value in WANTED_SETTINGS.items():
            wanted = ("YES" if value else "NO") if isinstance(value, bool) else value
            if name == "menu_type" and unknown:
                wanted = 0  # kept undone: the installer cannot change it either
            check(state["settings"][name] == wanted,
                  "%s: %s is %r" % (directory, name, state["settings"][name]))
        check(state["drivers"]["svga"]["installed_name"] == WANTED_SVGA, directory + ": svga")
        check(state["drivers"]["printer"]["installed_name"] == WANTED_PRINTER
              and state["drivers"]["printer"]["copy"] == "catalog", directory + ": printer")
        check(applied[directory]["diff"]["after"]["settings"] == state["settings"],
              directory + ": the diff's new settings are not the state")
    differs = applied[directories["printer_copy_differs"]]
    check(differs["changed"] and differs["changes"] == [], "printer copy: %s" % differs)
    check(differs["drivers"]["printer"]["old"] == differs["drivers"]["printer"]["new"]
          and differs["drivers"]["printer"]["reason"], "printer copy: no reason given")
    kept = applied[directories["menu_type_unknown"]]
    check([k["name"] for k in kept["kept"]] == ["menu_type"], "menu type: kept %s" % kept["kept"])
    # Ansible shows a loop's warnings rather than registering them.
    check("[WARNING]: menu_type=PULL DOWN: kept at #0" in printed, "menu type: no warning")
    check(applied[directories["no_svga"]]["diff"]["before"]["drivers"]["svga"] == "None",
          "no svga: the diff's old driver")

    # Again, and again in check mode: no change, not a file touched.
    settled = snapshot(top)
    for name, extra in (("again", ["--diff"]), ("check-again", ["--check"])):
        again, _ = play(args, args.work, installations, name, extra)
        for directory in installations:
            check(not again[directory]["changed"], "%s: %s changed" % (name, directory))
        check(snapshot(top) == settled, name + ": a file was touched")

    # An installation that cannot be used: failed, with ptmcfg's message.
    missing = os.path.join(top, "missing")
    os.makedirs(missing)
    failed = play(args, args.work, [missing], "failure", expect_failure=True)[0][missing]
    check(failed.get("failed") and not failed["changed"], "missing: %s" % failed)
    check("Error locating PTM.EXE" in failed.get("msg", ""), "missing: msg %r" % failed.get("msg"))

    check_failure_messages(args.library)
    print("%d installations, %d failures" % (len(installations), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
