#!/usr/bin/env python3
"""The rollout's rules of deploy/ansible/site.yml, without hosts or servers.

    rollout_local_test.py TRELVO_CLI

The hosts are this machine under names of an inventory (a local connection, one refusing
port for the unreachable one), and the update is a stand-in that copies a fixture report and
ends with a given status, so that what the plays do with outcomes is seen in seconds: the
plan refused before any host is touched, a stage that may fail on half its hosts, an
unreachable host, a host that brings no report. The real update across real hosts:
fleet_test.py. Exits 77 (skipped) without ansible-playbook.
"""
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
REPORTS = os.path.join(REPO, "tests", "data", "fleet")
STAND_IN = r"""#!/bin/sh
# stand-in STATUS FIXTURE -D folder --report FILE: the report of FIXTURE (none: no report at all)
status=$1; fixture=$2; shift 2
while [ $# -gt 0 ]; do case "$1" in --report) report=$2; shift;; esac; shift; done
if [ "$fixture" = none ]; then rm -f "$report"; else cp "$fixture" "$report"; fi
echo "trelvo: stand-in, status $status" >&2
exit "$status"
"""

failures = []


def expect(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text, flush=True)


class Servers(html.parser.HTMLParser):
    """(host, data-kind) of the rows of the page's server table, in order."""

    def __init__(self):
        super().__init__()
        self.kinds = []
        self.inside = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table":
            self.inside = a.get("id") == "server-table"
        elif tag == "tr" and self.inside and "data-host" in a:
            self.kinds.append((a["data-host"], a["data-kind"]))


class Rollout:
    def __init__(self, work, cli):
        self.work = work
        self.cli = cli
        self.stand_in = os.path.join(work, "stand-in.sh")
        with open(self.stand_in, "w") as f:
            f.write(STAND_IN)

    def run(self, name, hosts, extra=(), inventory_vars=()):
        """hosts: (name, group, status, fixture), fixture None for an unreachable host."""
        folder = os.path.join(self.work, name)
        os.makedirs(folder)
        reports = os.path.join(folder, "reports")
        groups = {}
        for host, group, status, fixture in hosts:
            if fixture is None:
                line = "%s ansible_connection=ssh ansible_host=127.0.0.1 ansible_port=9 ansible_ssh_common_args='-F /dev/null -o BatchMode=yes -o ConnectTimeout=5'" % host
            else:
                line = "%s trelvo_update_command='[\"/bin/sh\", \"%s\", \"%d\", \"%s\"]'" % (host, self.stand_in, status, fixture)
            groups.setdefault(group, []).append(line)
        lines = []
        for group, members in groups.items():
            lines += ["[%s]" % group] + members
        lines += ["[all:vars]", "ansible_connection=local", "ansible_python_interpreter=/usr/bin/python3",
                  "trelvo_become=false", "trelvo_report_cli=%s" % self.cli, "trelvo_report_dir=%s" % reports]
        lines += list(inventory_vars)
        inventory = os.path.join(folder, "inventory.ini")
        with open(inventory, "w") as f:
            f.write("\n".join(lines) + "\n")
        config = os.path.join(folder, "ansible.cfg")
        open(config, "w").close()
        env = dict(os.environ, ANSIBLE_CONFIG=config, ANSIBLE_NOCOLOR="1", ANSIBLE_RETRY_FILES_ENABLED="False",
                   ANSIBLE_LOCAL_TEMP=os.path.join(folder, "tmp"), ANSIBLE_HOME=os.path.join(folder, "home"),
                   ANSIBLE_REMOTE_TEMP=os.path.join(folder, "remote-tmp"))
        argv = ["ansible-playbook", "-i", inventory, os.path.join(REPO, "deploy", "ansible", "site.yml")] + list(extra)
        p = subprocess.run(argv, capture_output=True, text=True, timeout=600, env=env, cwd=folder)
        out = p.stdout + p.stderr
        summary = []
        if os.path.exists(os.path.join(reports, "summary.txt")):
            with open(os.path.join(reports, "summary.txt")) as f:
                summary = f.read().splitlines()
        servers = Servers()
        if os.path.exists(os.path.join(reports, "fleet.html")):
            with open(os.path.join(reports, "fleet.html")) as f:
                servers.feed(f.read())
        return p.returncode, out, summary, servers.kinds, reports


def plan_refused(r):
    """The plan is checked before any host is touched; each refusal says what to do."""
    ok = os.path.join(REPORTS, "ok.json")
    cases = [
        ("no canary", [("a", "servers", 0, ok), ("b", "servers", 0, ok)], [], [],
         "No canary: 'trelvo_canary' names no host of 'all'"),
        ("stage size in the inventory", [("a", "trelvo_canary", 0, ok), ("b", "servers", 0, ok)], [],
         ["trelvo_stage_size=5"], "trelvo_stage_size is set in the inventory (5), but the plays are shaped"),
        ("stage size no number", [("a", "trelvo_canary", 0, ok)], ["-e", "trelvo_stage_size=two"], [],
         "trelvo_stage_size must be a whole number of hosts (at least 1) or a percentage such as 25%, not 'two'"),
        ("no package", [("a", "trelvo_canary", 0, ok)], ["-e", "trelvo_deb=/nonexistent/trelvo.deb"], [],
         "trelvo_deb names /nonexistent/trelvo.deb, which is no file on this machine"),
        ("canary left out", [("a", "trelvo_canary", 0, ok), ("b", "servers", 0, ok)], ["--limit", "b"], [],
         "--limit b leaves out the canary (a)"),
    ]
    for name, hosts, extra, inventory_vars, text in cases:
        rc, out, summary, _, reports = r.run(name.replace(" ", "-"), hosts, extra, inventory_vars)
        expect(rc != 0, "%s: the playbook ended with 0" % name)
        expect(text in " ".join(out.split()), "%s: no '%s' in\n%s" % (name, text, out[-2000:]))
        # Nothing ran: no report, no stand-in.
        expect(not os.path.exists(reports) or not [f for f in os.listdir(reports) if f.endswith(".json")],
               "%s: a host ran" % name)
        expect("stand-in" not in out, "%s: the update ran" % name)


def tolerated_failures(r):
    """A stage may fail on half its hosts: an unreachable host is a failure that is named, and
    the stages go on; a stage whose every host failed (here: a failed statement, and a status
    0 without a report) stops the stages after it."""
    ok = os.path.join(REPORTS, "ok.json")
    bad = os.path.join(REPORTS, "failures.json")
    hosts = [("c1", "trelvo_canary", 0, ok),
             ("r1", "rest", 0, None),   # unreachable
             ("r2", "rest", 0, ok),
             ("r3", "rest", 1, bad),
             ("r4", "rest", 0, "none"),  # status 0, but no report
             ("r5", "rest", 0, ok),
             ("r6", "rest", 0, ok)]
    rc, out, summary, kinds, reports = r.run("tolerated", hosts, ["-e", "trelvo_stage_size=2", "-e",
                                                                   "trelvo_max_fail_percentage=50"])
    expect(rc != 0, "tolerated: the playbook ended with 0")
    expect(summary[:1] == ["Stage 3 (r3, r4) has ended."], "tolerated: the last stage: %s" % summary[:1])
    want = [
        "stage 1: c1: ok, status 0 (updated, versions written, no failure left), report %s/c1.json" % reports,
        "stage 2: r2: ok, status 0 (updated, versions written, no failure left), report %s/r2.json" % reports,
        "stage 3: r3: FAILED, status 1 (failures remain), report %s/r3.json" % reports,
        "not started: r5", "not started: r6",
        "The stages after this one do not start: r3, r4 failed."]
    for line in want:
        expect(line in summary, "tolerated: the summary lacks '%s':\n%s" % (line, "\n".join(summary)))
    named = [l for l in summary if l.startswith('stage 2: r1: FAILED at "Stop here when it does not": unreachable:')
             or l.startswith('stage 3: r4: FAILED at "Bring the report back", status 0:')]
    expect(len(named) == 2, "tolerated: r1 and r4 are not named as failed:\n%s" % "\n".join(summary))
    with open(os.path.join(reports, "r3.stderr.txt")) as f:
        expect(f.read() == "trelvo: stand-in, status 1\n", "tolerated: r3's standard error was not kept")
    # The page: every host, with its report (named by the host the report names) or why it has none.
    expect(kinds == [("srv-beograd", "report"), ("srv-beograd", "report"), ("srv-nis", "report"), ("r1", "withoutReport"),
                     ("r4", "withoutReport"), ("r5", "notRun"), ("r6", "notRun")], "tolerated: the page's servers: %s" % kinds)

    # A host that ends with status 0 but brings no report has failed.
    hosts = [("c1", "trelvo_canary", 0, "none"), ("r1", "rest", 0, ok)]
    rc, out, summary, kinds, reports = r.run("no-report", hosts)
    expect(rc != 0, "no report: the playbook ended with 0")
    expect(any(l.startswith("stage 1: c1: FAILED at \"Bring the report back\"") for l in summary),
           "no report: the summary:\n%s" % "\n".join(summary))
    expect("not started: r1" in summary and kinds == [("c1", "withoutReport"), ("r1", "notRun")],
           "no report: %s %s" % (summary, kinds))


def main(argv):
    if not shutil.which("ansible-playbook"):
        print("rollout: skipped: no ansible-playbook (Debian: ansible-core)")
        return SKIP
    if len(argv) != 2 or not os.access(argv[1], os.X_OK):
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory(prefix="trelvo-rollout-") as work:
        r = Rollout(work, os.path.abspath(argv[1]))
        plan_refused(r)
        tolerated_failures(r)
    print("rollout: %s" % ("FAILED: %d" % len(failures) if failures else "all as expected"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
