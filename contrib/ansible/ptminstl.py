#!/usr/bin/python3
# An Ansible module that brings one installation of the image viewer to the wanted run-time
# defaults and drivers through ptmcfg --json, and through nothing else: ptmcfg makes every
# change by the installer's rules, says what it changed, and with -n what it would change.

DOCUMENTATION = r"""
module: ptminstl
short_description: Run-time defaults and drivers of an installation, kept by ptmcfg
description:
  - Sets the run-time defaults of PTM.EXE and installs the Super VGA and printer drivers into
    PTM.RES of the installation in I(path), as ptmcfg(1) does, by the installer's rules.
  - Calls ptmcfg with --json only; check mode runs its -n, which writes nothing.
  - A setting whose stored value the installer shows no word for, and which ptmcfg keeps
    undone for that reason, is a warning, not a failure; the other settings are made.
options:
  path:
    description: The installation directory (ptmcfg -C).
    type: path
    required: true
  settings:
    description: Setting name to value, as ptmcfg set takes them; true and false are YES and NO.
    type: dict
    default: {}
  svga:
    description: The Super VGA driver to install, as ptmcfg drivers svga lists it; none for none.
    type: str
  printer:
    description: The printer driver to install, as ptmcfg drivers printer lists it; none for none.
    type: str
  ptmcfg:
    description: The ptmcfg program; by default the one found on PATH.
    type: path
  wait:
    description: Seconds to wait for an installer or another run holding the files (ptmcfg -w).
    type: float
    default: 0
"""

EXAMPLES = r"""
- name: Every installation to the house settings
  ptminstl:
    path: "{{ item }}"
    settings:
      page_delay: 9
      beep_when_done: true
      menu_type: PULL DOWN
    svga: Acme SuperView 1024
    printer: Bramble Inkline 24
  loop: "{{ installations }}"
"""

RETURN = r"""
changes:
  description: What ptmcfg set changed, or in check mode would change.
  type: list
  returned: always
drivers:
  description: For each kind given, what ptmcfg install said (changed, old, new, reason).
  type: dict
  returned: always
kept:
  description: The settings ptmcfg kept undone, their stored value unknown to the installer.
  type: list
  returned: always
error:
  description: The error object of a failed ptmcfg run, where it printed one.
  type: dict
  returned: failure
"""

import json
import os
import shutil
import subprocess

from ansible.module_utils.basic import AnsibleModule

# The kinds of driver, as ptmcfg names them.
KINDS = ("svga", "printer")
# ptmcfg's exit status for a change made whose report could not be written.
STATUS_REPORT_LOST = 4


class PtmcfgFailed(Exception):
    """A ptmcfg run that failed: the message for Ansible and what ptmcfg said."""

    def __init__(self, msg, details):
        super().__init__(msg)
        self.msg = msg
        self.details = details


def setting_text(value):
    """Returns `value` as ptmcfg set takes it: YAML's booleans as YES and NO."""
    if isinstance(value, bool):
        return "YES" if value else "NO"
    return str(value)


def warnings_of(stderr, answer):
    """Returns the warnings of a run: its "warnings" array, else its lines on standard error."""
    if isinstance(answer, dict) and isinstance(answer.get("warnings"), list):
        # A warning's entry is its line without the program's name: Ansible says "warning" itself.
        marker = "warning: "
        return [str(w)[len(marker):] if str(w).startswith(marker) else str(w)
                for w in answer["warnings"]]
    prefix = "ptmcfg: warning: "
    return [line[len(prefix):] for line in stderr.splitlines() if line.startswith(prefix)]


def failure_message(status, stdout, stderr):
    """Returns the message and details of a failed run: from its error object when it printed
    one, else its standard error (older ptmcfg prints nothing on standard output then)."""
    details = {"rc": status, "stderr": stderr}
    try:
        answer = json.loads(stdout)
    except ValueError:
        answer = None
    error = answer.get("error") if isinstance(answer, dict) else None
    if isinstance(error, dict):
        details["error"] = error
        message = str(error.get("message") or "ptmcfg failed")
        where = error.get("file")
        if where and where not in message:
            message = "%s: %s" % (where, message)
        return message, details
    lines = [line for line in stderr.splitlines() if line and ": warning: " not in line]
    message = lines[-1] if lines else "ptmcfg failed with exit status %d" % status
    if message.startswith("ptmcfg: "):
        message = message[len("ptmcfg: "):]
    return message, details


class Ptmcfg:
    """ptmcfg on one installation directory."""

    def __init__(self, module, program, path, wait):
        self.module = module
        self.program = program
        self.path = path
        self.wait = wait
        self.warnings = []

    def run(self, args):
        """Runs ptmcfg -C PATH [-w WAIT] ARGS (always with --json) and returns its object;
        raises PtmcfgFailed when it fails."""
        command = [self.program, "-C", self.path]
        if self.wait:
            command += ["-w", "%g" % self.wait]
        command += args
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                check=False)
        stdout = result.stdout.decode("utf-8", "replace")
        stderr = result.stderr.decode("utf-8", "replace")
        if result.returncode != 0:
            message, details = failure_message(result.returncode, stdout, stderr)
            # The change was made though its report was lost: say so, not "nothing changed".
            details["changed"] = result.returncode == STATUS_REPORT_LOST
            raise PtmcfgFailed(message, details)
        try:
            answer = json.loads(stdout)
        except ValueError:
            raise PtmcfgFailed("ptmcfg printed no JSON object",
                               {"rc": 0, "stdout": stdout, "stderr": stderr})
        self.warnings += warnings_of(stderr, answer)
        return answer


def state_of(show):
    """Returns the part of show --json's state the module compares: settings and drivers."""
    drivers = {}
    for kind in KINDS:
        drivers[kind] = (show.get("drivers", {}).get(kind) or {}).get("installed_name")
    return {"settings": dict(show.get("settings", {})), "drivers": drivers}


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type="path", required=True),
            settings=dict(type="dict", default={}),
            svga=dict(type="str"),
            printer=dict(type="str"),
            ptmcfg=dict(type="path"),
            wait=dict(type="float", default=0),
        ),
        supports_check_mode=True,
    )
    params = module.params
    program = params["ptmcfg"] or shutil.which("ptmcfg")
    if not program or not os.access(program, os.X_OK):
        module.fail_json(msg="ptmcfg not found (give ptmcfg=PATH)")
    ptmcfg = Ptmcfg(module, program, params["path"], params["wait"])
    dry = ["-n"] if module.check_mode else []
    result = {"changed": False, "changes": [], "kept": [], "drivers": {}}
    try:
        before = state_of(ptmcfg.run(["show", "--json"]))
        after = json.loads(json.dumps(before))
        settings = params["settings"] or {}
        if settings:
            pairs = ["%s=%s" % (name, setting_text(value)) for name, value in settings.items()]
            answer = ptmcfg.run(["set", "--json"] + dry + pairs)
            result["changes"] = answer.get("changes", [])
            result["kept"] = answer.get("kept", [])
            result["changed"] = result["changed"] or bool(answer.get("changed"))
            for change in result["changes"]:
                after["settings"][change["name"]] = change["new"]
        for kind in KINDS:
            name = params[kind]
            if name is None:
                continue
            answer = ptmcfg.run(["install", "--json"] + dry + [kind, "--", name])
            result["drivers"][kind] = answer
            result["changed"] = result["changed"] or bool(answer.get("changed"))
            after["drivers"][kind] = answer.get("new", after["drivers"][kind])
    except PtmcfgFailed as failure:
        details = failure.details
        changed = result["changed"] or details.pop("changed", False)
        for warning in ptmcfg.warnings:
            module.warn(warning)
        result.update(details)
        result["changed"] = changed
        module.fail_json(msg=failure.msg, **result)
    for warning in ptmcfg.warnings:
        module.warn(warning)
    if module._diff:
        result["diff"] = {"before": before, "after": after}
    module.exit_json(**result)


if __name__ == "__main__":
    main()
