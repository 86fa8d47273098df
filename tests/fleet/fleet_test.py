#!/usr/bin/env python3
"""The staged rollout of deploy/ansible, for real, across hosts on this machine.

    fleet_test.py            (TRELVO_BUILD_DIR: the build folder; default <repo>/build)

Five hosts, each in network, mount and host-name namespaces of its own: its own address on
a veth pair, its own sshd, its own private Firebird server on its own loopback with a
demo-like installation (a catalogue and two company databases), and its own
/var/lib/trelvo, /var/log/trelvo and /etc/xdg, so that the package, installed once into
the file system the hosts share, keeps each host's settings, registry values, logs and
reports apart, where a real server keeps them. The playbook runs from this process over
SSH against the hosts' addresses only:

  1. the canary's script holds a syntax error: the canary fails alone, no other host starts;
  2. the canary is mended, a host of the second stage fails a statement: its stage ends,
     the third stage does not start;
  3. run again unchanged: every host ran; the hosts already updated have nothing to do.

After every run the summary, the fleet page and the reports are checked against what each
host's databases hold. Exits 77 (skipped) when it cannot run here: not root, no network
namespaces, a tool missing, or a trelvo package it did not install already there.
Everything it made (namespaces, processes, mounts, folders, the package) is removed again,
also after a failure; what an earlier run killed before its end left is removed first.
TRELVO_FLEET_KEEP=1 keeps the work folder for a look afterwards.
"""
import fcntl
import html.parser
import json
import os
import random
import re
import secrets
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("TRELVO_BUILD_DIR", os.path.join(REPO, "build"))
FIXTURE = os.path.join(REPO, "tests", "data", "fleet", "ext")
STATE_DIR = "/run/trelvo-fleet"
PACKAGE_LOCK = "/var/lock/trelvo-package-try.lock"
FB_PORT = 3050
HOSTS = ["c1", "r1", "r2", "r3", "r4"]  # c1 the canary; stages of two: [r1, r2], [r3, r4]
STAGE_SIZE = 2
# Where each host keeps what the package's program keeps machine-wide.
PER_HOST_FOLDERS = {"varlib": "/var/lib/trelvo", "varlog": "/var/log/trelvo", "xdg": "/etc/xdg"}


class Skip(Exception):
    pass


class Failure(Exception):
    pass


def say(text):
    print("fleet: " + text, flush=True)


def run(argv, timeout=60, check=True, **kw):
    """A command with a bound; its output as text."""
    try:
        p = subprocess.run(argv, capture_output=True, text=True, timeout=timeout, **kw)
    except subprocess.TimeoutExpired as e:
        raise Failure("%s did not end within %d s" % (argv[0], timeout)) from e
    if check and p.returncode != 0:
        raise Failure("%s ended with %d:\n%s%s" % (" ".join(argv), p.returncode, p.stdout[-3000:], p.stderr[-3000:]))
    return p


def wait_for(what, check, seconds):
    """Polls check until it holds; fails naming what did not happen within the bound."""
    deadline = time.monotonic() + seconds
    while True:
        if check():
            return
        if time.monotonic() > deadline:
            raise Failure("%s: not within %d s" % (what, seconds))
        time.sleep(0.1)


def pid_alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


# ---------------------------------------------------------------------------------------
# What a run made, recorded before it is made, so that a run killed on the way is undone
# by the next one.

class Manifest:
    def __init__(self, token):
        os.makedirs(STATE_DIR, exist_ok=True)
        self.path = os.path.join(STATE_DIR, "%d.json" % os.getpid())
        self.data = {"pid": os.getpid(), "token": token, "namespaces": [], "links": [], "roots": [],
                     "folders": [], "work": None, "package": False}

    def add(self, key, value):
        if key in ("work", "package"):
            self.data[key] = value
        else:
            self.data[key].append(value)
        tmp = self.path + ".tmp"
        with open(tmp, "w") as f:
            json.dump(self.data, f)
        os.replace(tmp, self.path)

    def remove(self):
        try:
            os.unlink(self.path)
        except FileNotFoundError:
            pass


def undo(data):
    """Removes what a manifest names; every step on its own, so that one failure stops none."""
    problems = []

    def step(what, argv, timeout=60):
        try:
            p = subprocess.run(argv, capture_output=True, text=True, timeout=timeout)
            if p.returncode != 0:
                problems.append("%s: %s" % (what, (p.stderr or p.stdout).strip()[-300:]))
        except subprocess.TimeoutExpired:
            problems.append("%s did not end" % what)

    for root in data["roots"]:
        # Wherever its guardian and server run now (the update restarts them inside the host).
        if os.path.isdir(root):
            env = dict(os.environ, TRELVO_FB_ROOT=root)
            try:
                p = subprocess.run(["bash", os.path.join(REPO, "scripts", "firebird.sh"), "stop"], env=env,
                                   capture_output=True, text=True, timeout=90)
                if p.returncode != 0:
                    problems.append("Firebird in %s: %s" % (root, p.stderr.strip()[-300:]))
            except subprocess.TimeoutExpired:
                problems.append("Firebird in %s does not stop" % root)
    for ns in data["namespaces"]:
        p = subprocess.run(["ip", "netns", "pids", ns], capture_output=True, text=True, timeout=30)
        pids = [int(x) for x in p.stdout.split()] if p.returncode == 0 else []
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in pids:
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            end = time.monotonic() + 10
            while any(pid_alive(pid) for pid in pids) and time.monotonic() < end:
                time.sleep(0.1)
            pids = [pid for pid in pids if pid_alive(pid)]
            if not pids:
                break
        if pids:
            problems.append("processes %s of %s do not end" % (pids, ns))
        if os.path.exists("/run/netns/" + ns):
            step("removing namespace " + ns, ["ip", "netns", "delete", ns])
    for link in data["links"]:
        if subprocess.run(["ip", "link", "show", link], capture_output=True).returncode == 0:
            step("removing link " + link, ["ip", "link", "delete", link])
    if data["package"]:
        step("purging the package", ["apt-get", "purge", "-y", "-q", "-o", "DPkg::Lock::Timeout=300", "trelvo", "trelvo-cli"],
             timeout=600)
    # Mount points this test made in the shared file system; only when empty (they are ours).
    for folder in reversed(data["folders"]):
        try:
            os.rmdir(folder)
        except FileNotFoundError:
            pass
        except OSError as e:
            problems.append("%s stays: %s" % (folder, e))
    if data["work"] and os.path.isdir(data["work"]) and os.environ.get("TRELVO_FLEET_KEEP") != "1":
        shutil.rmtree(data["work"], ignore_errors=True)
    return problems


def undo_stale_runs():
    if not os.path.isdir(STATE_DIR):
        return
    for name in os.listdir(STATE_DIR):
        path = os.path.join(STATE_DIR, name)
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError):
            continue
        if data.get("pid") == os.getpid() or pid_alive(int(data.get("pid", 0))):
            continue
        say("removing what an earlier run (%s) left behind" % data.get("pid"))
        for p in undo(data):
            say("  " + p)
        os.unlink(path)


# ---------------------------------------------------------------------------------------
# The hosts

class Host:
    def __init__(self, name, index, work, token, subnet):
        self.name = name
        self.ns = "trelvo-fleet-%s-%s" % (token, name)
        self.outer_link = "tf%s%d" % (token, index)
        self.inner_link = "tf%s%dh" % (token, index)
        self.outer_ip = "10.229.%d.%d" % (subnet, 4 * index + 1)
        self.ip = "10.229.%d.%d" % (subnet, 4 * index + 2)
        self.dir = os.path.join(work, name)
        self.root = os.path.join(self.dir, "fbroot")
        self.data = os.path.join(self.dir, "data")
        self.ext = os.path.join(self.dir, "ext")
        self.password = "".join(random.choice("abcdefghjkmnpqrstuvwxyz23456789") for _ in range(8))
        self.sshd = None

    def inside(self, argv):
        return ["ip", "netns", "exec", self.ns] + argv

    def isql(self, database, sql, timeout=60):
        env = dict(os.environ, ISC_USER="SYSDBA", ISC_PASSWORD=self.password)
        p = run(self.inside(["/usr/bin/isql-fb", "-q", "-b", "-ch", "UTF8", "localhost/%d:%s" % (FB_PORT, database)]),
                timeout=timeout, input=sql, env=env)
        return p.stdout

    def query(self, database, select):
        """The rows of a select of one text column, one line each."""
        out = self.isql(database, "set heading off;\n" + select + ";\n")
        return [line.strip() for line in out.splitlines() if line.strip()]

    def catalogue(self):
        return self.root + "/data/vuvurazor.fdb"

    def company(self, letter):
        return os.path.join(self.data, "firma_%s.fdb" % letter)

    def versions(self):
        """What the catalogue says: the Config version and every company's, and whether each
        company database holds what the last version adds."""
        v = {"VuvuraZOR": self.query("VuvuraZOR", "select VERZIJA from MODUL where ID = 99")[0]}
        for row in self.query("VuvuraZOR", "select IME || '=' || coalesce(VERSION, '-') from ALIAS order by IME"):
            alias, version = row.split("=", 1)
            v[alias] = version
        return v

    def has_column(self, letter, table, column):
        rows = self.query(self.company(letter),
                          "select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = '%s' "
                          "and RDB$FIELD_NAME = '%s'" % (table, column))
        return rows == ["1"]


class Fleet:
    def __init__(self):
        self.token = secrets.token_hex(2)
        self.manifest = Manifest(self.token)
        self.work = tempfile.mkdtemp(prefix="trelvo-fleet-")
        self.manifest.add("work", self.work)
        self.controller = os.path.join(self.work, "controller")
        os.makedirs(self.controller)
        self.reports = os.path.join(self.controller, "reports")
        subnet = self.free_subnet()
        self.hosts = [Host(n, i, self.work, self.token, subnet) for i, n in enumerate(HOSTS)]
        self.deb = None

    @staticmethod
    def free_subnet():
        used = run(["ip", "-4", "addr"]).stdout + run(["ip", "-4", "route"]).stdout
        for _ in range(200):
            n = random.randint(1, 254)
            if ("10.229.%d." % n) not in used:
                return n
        raise Skip("no free 10.229.N.0/24 for the hosts' addresses")

    # --- machine --------------------------------------------------------------------

    def make_mount_points(self):
        for folder in list(PER_HOST_FOLDERS.values()) + ["/run/sshd"]:
            if not os.path.isdir(folder):
                self.manifest.add("folders", folder)
                os.makedirs(folder, mode=0o755)

    def install_keys(self):
        key = os.path.join(self.controller, "id")
        run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "fleet controller", "-f", key])
        known = []
        for h in self.hosts:
            os.makedirs(os.path.join(h.dir, "ssh"))
            run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", h.name, "-f", os.path.join(h.dir, "ssh", "host_key")])
            with open(os.path.join(h.dir, "ssh", "host_key.pub")) as f:
                kind, blob = f.read().split()[:2]
            known.append("%s %s %s" % (h.ip, kind, blob))
        with open(os.path.join(self.controller, "known_hosts"), "w") as f:
            f.write("\n".join(known) + "\n")

    def start_host(self, h):
        self.manifest.add("namespaces", h.ns)
        run(["ip", "netns", "add", h.ns])
        self.manifest.add("links", h.outer_link)
        run(["ip", "link", "add", h.outer_link, "type", "veth", "peer", "name", h.inner_link])
        run(["ip", "link", "set", h.inner_link, "netns", h.ns])
        run(["ip", "addr", "add", h.outer_ip + "/30", "dev", h.outer_link])
        run(["ip", "link", "set", h.outer_link, "up"])
        run(h.inside(["ip", "addr", "add", h.ip + "/30", "dev", h.inner_link]))
        run(h.inside(["ip", "link", "set", h.inner_link, "up"]))
        run(h.inside(["ip", "link", "set", "lo", "up"]))

        for sub in list(PER_HOST_FOLDERS) + ["data", "ansible-tmp"]:
            os.makedirs(os.path.join(h.dir, sub), exist_ok=True)
        shutil.copytree(FIXTURE, h.ext)

        # The host's own Firebird, on the host's own loopback.
        self.manifest.add("roots", h.root)
        env = dict(os.environ, TRELVO_FB_ROOT=h.root, TRELVO_FB_PORT=str(FB_PORT), TRELVO_FB_PASSWORD=h.password)
        run(h.inside(["bash", os.path.join(REPO, "scripts", "firebird.sh"), "start"]), timeout=90, env=env)
        self.install_demo(h)

        config = os.path.join(h.dir, "sshd_config")
        with open(config, "w") as f:
            f.write("\n".join([
                "ListenAddress %s" % h.ip, "Port 22",
                "HostKey %s" % os.path.join(h.dir, "ssh", "host_key"),
                "PidFile %s" % os.path.join(h.dir, "sshd.pid"),
                "AuthorizedKeysFile %s" % os.path.join(self.controller, "id.pub"),
                "PermitRootLogin prohibit-password", "PasswordAuthentication no", "KbdInteractiveAuthentication no",
                # The work folder lies in /tmp, which the strict checks refuse.
                "UsePAM no", "StrictModes no", "Subsystem sftp internal-sftp", "LogLevel VERBOSE", ""]))
        log = os.path.join(h.dir, "sshd.log")
        binds = " && ".join("mount --bind %s %s" % (os.path.join(h.dir, sub), target)
                            for sub, target in PER_HOST_FOLDERS.items())
        script = "hostname %s && %s && exec /usr/sbin/sshd -D -f %s -E %s" % (h.name, binds, config, log)
        h.sshd = subprocess.Popen(h.inside(["unshare", "--mount", "--uts", "--propagation", "private", "sh", "-c", script]),
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def listening():
            if h.sshd.poll() is not None:
                raise Failure("sshd of %s ended at once: %s" % (h.name, open(log).read() if os.path.exists(log) else ""))
            return os.path.exists(log) and "Server listening on %s port 22" % h.ip in open(log).read()

        wait_for("sshd of %s listening" % h.name, listening, 20)

    def install_demo(self, h):
        """The catalogue behind VuvuraZOR and two company databases, each at 1.0.0.0."""
        server = "localhost/%d" % FB_PORT
        for path in (h.catalogue(), h.company("a"), h.company("b")):
            env = dict(os.environ, ISC_USER="SYSDBA", ISC_PASSWORD=h.password)
            run(h.inside(["/usr/bin/isql-fb", "-q", "-b", "-ch", "UTF8"]), env=env,
                input="create database '%s:%s' page_size 4096 default character set WIN1250;\ncommit;\n" % (server, path))
        h.isql("VuvuraZOR", """
create table ALIAS (IME varchar(35) not null primary key, STAZA varchar(255), LAST_UPD timestamp, VERSION varchar(15));
create table MODUL (ID integer not null primary key, NAZIV varchar(40), VERZIJA varchar(15), LAST_UPD timestamp);
create table PARAMETRI (NAZIV varchar(40) not null primary key, VREDNOST varchar(255));
commit;
insert into MODUL (ID, NAZIV, VERZIJA, LAST_UPD) values (99, 'Config baza', '1.0.0.0', '2011-01-01 10:00:00');
insert into ALIAS (IME, STAZA, LAST_UPD, VERSION) values ('FIRMA_A', '%s:%s', '2011-03-15 09:00:00', '1.0.0.0');
insert into ALIAS (IME, STAZA, LAST_UPD, VERSION) values ('FIRMA_B', '%s:%s', '2011-03-15 09:00:00', '1.0.0.0');
insert into PARAMETRI (NAZIV, VREDNOST) values ('custid', 'FLEET');
commit;
""" % (server, h.company("a"), server, h.company("b")))
        for letter in "ab":
            h.isql(h.company(letter), """
create table PARAMETRI (NAZIV varchar(40) not null primary key, VREDNOST varchar(255));
create table PARTNERI (ID integer not null primary key, NAZIV varchar(80));
commit;
insert into PARAMETRI (NAZIV, VREDNOST) values ('db_version', '1.0.0.0');
commit;
""")

    # --- the rollout ----------------------------------------------------------------

    def inventory(self):
        lines = ["[trelvo_canary]"]
        for h in self.hosts:
            if h.name == "r1":
                lines.append("[trelvo_rest]")
            extra = ""
            if h.name == "r2":
                # The night's safety options, passed through to the host's settings file.
                extra = " trelvo_unattended_options='{\"SingleUsrMod\": 1, \"KopiranjeBaza\": 0}'"
            lines.append("%s ansible_host=%s ansible_remote_tmp=%s trelvo_folder=%s trelvo_firebird_root=%s "
                         "trelvo_sysdba_password=%s%s" % (h.name, h.ip, os.path.join(h.dir, "ansible-tmp"), h.ext, h.root,
                                                          h.password, extra))
        lines += ["[all:vars]", "ansible_user=root",
                  "ansible_ssh_private_key_file=%s" % os.path.join(self.controller, "id"),
                  "ansible_python_interpreter=/usr/bin/python3",
                  # This controller logs in as root; the hosts have no sudo.
                  "trelvo_become=false",
                  "trelvo_server_name=localhost/%d" % FB_PORT,
                  "trelvo_report_dir=%s" % self.reports, ""]
        path = os.path.join(self.controller, "inventory.ini")
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write("\n".join(lines))
        return path

    def playbook(self, label):
        config = os.path.join(self.controller, "ansible.cfg")
        open(config, "w").close()
        ssh_args = ("-F /dev/null -o ControlMaster=no -o UserKnownHostsFile=%s -o StrictHostKeyChecking=yes "
                    "-o IdentitiesOnly=yes -o BatchMode=yes -o ConnectTimeout=10 -o ServerAliveInterval=5"
                    % os.path.join(self.controller, "known_hosts"))
        env = dict(os.environ, ANSIBLE_CONFIG=config, ANSIBLE_NOCOLOR="1", ANSIBLE_SSH_ARGS=ssh_args,
                   ANSIBLE_PIPELINING="True", ANSIBLE_RETRY_FILES_ENABLED="False",
                   ANSIBLE_LOCAL_TEMP=os.path.join(self.controller, "ansible-local"),
                   ANSIBLE_HOME=os.path.join(self.controller, "ansible-home"))
        argv = ["ansible-playbook", "-i", self.inventory(), os.path.join(REPO, "deploy", "ansible", "site.yml"),
                "-e", "trelvo_deb=%s" % self.deb, "-e", "trelvo_stage_size=%d" % STAGE_SIZE]
        say("run %s: ansible-playbook ..." % label)
        start = time.monotonic()
        p = run(argv, timeout=900, check=False, env=env, cwd=self.controller)
        out = p.stdout + p.stderr
        with open(os.path.join(self.controller, "ansible-%s.out" % label), "w") as f:
            f.write(out)
        say("run %s: status %d after %.0f s" % (label, p.returncode, time.monotonic() - start))
        return p.returncode, out

    # --- reading the outcome --------------------------------------------------------

    def report(self, host):
        path = os.path.join(self.reports, host + ".json")
        with open(path, encoding="utf-8") as f:
            return json.load(f)

    def summary(self):
        with open(os.path.join(self.reports, "summary.txt"), encoding="utf-8") as f:
            return f.read().splitlines()

    def page(self):
        reader = PageReader()
        with open(os.path.join(self.reports, "fleet.html"), encoding="utf-8") as f:
            reader.feed(f.read())
        return reader

    def cleanup(self):
        for h in self.hosts:
            if h.sshd and h.sshd.poll() is None:
                h.sshd.terminate()
                try:
                    h.sshd.wait(10)
                except subprocess.TimeoutExpired:
                    h.sshd.kill()
                    h.sshd.wait(10)
        problems = undo(self.manifest.data)
        self.manifest.remove()
        return problems


class PageReader(html.parser.HTMLParser):
    """The rows of the page's two tables: attributes of each row, and text and class of each cell."""

    def __init__(self):
        super().__init__()
        self.tables = {}
        self.table = None
        self.row = None
        self.cell = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table" and a.get("id"):
            self.table = self.tables.setdefault(a["id"], [])
        elif tag == "tr" and self.table is not None and "data-host" in a:
            self.row = {"attrs": a, "cells": []}
            self.table.append(self.row)
        elif tag == "td" and self.row is not None:
            self.cell = {"class": a.get("class", ""), "text": ""}
            self.row["cells"].append(self.cell)

    def handle_endtag(self, tag):
        if tag == "td":
            self.cell = None
        elif tag == "tr":
            self.row = None
        elif tag == "table":
            self.table = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell["text"] += data

    def servers(self):
        return {r["attrs"]["data-host"]: (r["attrs"]["data-kind"], r["cells"][1]["class"]) for r in self.tables["server-table"]}

    def databases(self, host):
        """alias: (version after, outcome cell class) of the host's rows."""
        return {r["attrs"]["data-alias"]: (r["cells"][4]["text"], r["cells"][5]["class"])
                for r in self.tables["fleet-table"] if r["attrs"]["data-host"] == host}


# ---------------------------------------------------------------------------------------
# What must hold

def expect(condition, text):
    if not condition:
        raise Failure(text)


UPDATED = {"VuvuraZOR": "1.0.0.1", "FIRMA_A": "1.0.2.0", "FIRMA_B": "1.0.2.0"}
UNTOUCHED = {"VuvuraZOR": "1.0.0.0", "FIRMA_A": "1.0.0.0", "FIRMA_B": "1.0.0.0"}


def check_run(fleet, label, rc, out, outcome, stage_of, failed_at=None):
    """outcome: host -> 'ok', 'failed' or 'not started'; stage_of: host -> its stage."""
    hosts = {h.name: h for h in fleet.hosts}
    expect((rc == 0) == all(o != "failed" for o in outcome.values()),
           "run %s: ansible-playbook ended with %d\n%s" % (label, rc, out[-4000:]))

    # What the databases hold
    for name, o in outcome.items():
        v = hosts[name].versions()
        want = UNTOUCHED if o == "not started" or (o == "failed" and name == "c1") else UPDATED
        expect(v == want, "run %s: %s holds %s, expected %s" % (label, name, v, want))
        expect(hosts[name].has_column("a", "ARTIKLI", "CENA") == (want is UPDATED),
               "run %s: FIRMA_A of %s %s the column ARTIKLI.CENA" % (label, name, "lacks" if want is UPDATED else "has"))

    # The summary names what ran, what failed, what was not started
    summary = fleet.summary()
    for name, o in outcome.items():
        if o == "not started":
            line = "not started: %s" % name
        elif o == "ok":
            line = "stage %d: %s: ok, status 0 (updated, versions written, no failure left), report %s/%s.json" % (
                stage_of[name], name, fleet.reports, name)
        else:
            status = 2 if name == "c1" else 1
            meaning = "nothing updated" if status == 2 else "failures remain"
            line = "stage %d: %s: FAILED, status %d (%s), report %s/%s.json" % (stage_of[name], name, status, meaning,
                                                                               fleet.reports, name)
        expect(line in summary, "run %s: the summary lacks '%s':\n%s" % (label, line, "\n".join(summary)))
    last_stage = max(stage_of[n] for n, o in outcome.items() if o != "not started")
    expect(summary[0].startswith("Stage %d (" % last_stage), "run %s: the summary ends at %s" % (label, summary[0]))
    if failed_at:
        expect(summary[-1] == "The stages after this one do not start: %s failed." % failed_at,
               "run %s: the summary ends with %s" % (label, summary[-1]))
    else:
        expect(summary[-1] == "Every host of the rollout ran; failed: none.", "run %s: %s" % (label, summary[-1]))

    # The page says the same
    page = fleet.page()
    servers = page.servers()
    for name, o in outcome.items():
        kind, state = servers[name]
        if o == "not started":
            expect(kind == "notRun" and "tone-skip" in state, "run %s: the page shows %s as %s %s" % (label, name, kind, state))
            expect(not page.databases(name), "run %s: the page lists databases of %s" % (label, name))
            continue
        tone = "tone-ok" if o == "ok" else ("tone-bad" if name == "c1" else "tone-warn")
        expect(kind == "report" and tone in state, "run %s: the page shows %s as %s %s" % (label, name, kind, state))
        shown = page.databases(name)
        held = hosts[name].versions()
        for alias, (after, cls) in shown.items():
            expect(after == held[alias], "run %s: the page shows %s %s at %s, the catalogue holds %s"
                   % (label, name, alias, after, held[alias]))
        if name == "c1" and o == "failed":
            # Stopped by script errors: every database of the catalogue, none started.
            expect(sorted(shown) == sorted(UNTOUCHED) and all("tone-skip" in cls for _, cls in shown.values()),
                   "run %s: the page shows the canary's databases as %s" % (label, shown))

    # Stages in order, the canary alone and first: every report of a stage began after
    # every report of the stages before it had ended.
    reports = {n: fleet.report(n) for n, o in outcome.items() if o != "not started"}
    for a, ra in reports.items():
        for b, rb in reports.items():
            if stage_of[a] < stage_of[b]:
                expect(ra["ended"] <= rb["started"], "run %s: %s (stage %d) ended %s, after %s (stage %d) began %s"
                       % (label, a, stage_of[a], ra["ended"], b, stage_of[b], rb["started"]))
        expect(ra["host"] == a, "run %s: the report of %s names the host %s" % (label, a, ra["host"]))


def scenario(fleet):
    c1, r1, r2, r3, r4 = fleet.hosts
    stage_of = {"c1": 1, "r1": 2, "r2": 2, "r3": 3, "r4": 3}
    firma = os.path.join("Izmene na bazi", "UputstvoBaza_DEZ.txt")

    # 1. A syntax error in the canary's script: it fails alone, nothing else starts.
    with open(os.path.join(c1.ext, firma)) as f:
        good = f.read()
    with open(os.path.join(c1.ext, firma), "w") as f:
        f.write(good.replace("/*Verz:1.0.2.0", "/*Verz:1.0.x.0"))
    rc, out = fleet.playbook("1")
    outcome = {"c1": "failed", "r1": "not started", "r2": "not started", "r3": "not started", "r4": "not started"}
    check_run(fleet, "1", rc, out, outcome, stage_of, failed_at="c1")
    report = fleet.report("c1")
    expect(report["exitStatus"] == 2 and report["scriptErrors"]
           and all(d["outcome"] == "notStarted" for d in report["databases"]),
           "run 1: the canary's report says %s" % json.dumps(report)[:2000])
    for h in fleet.hosts[1:]:
        expect(not os.listdir(os.path.join(h.dir, "varlog")), "run 1: %s, never started, has logs" % h.name)
    # Installed on the canary's own locations: its server and instance, its log.
    registry = os.path.join(c1.dir, "xdg", "DRAVIX Computers")
    expect(os.path.isdir(registry), "run 1: the canary's registry values are not in its own /etc/xdg")
    expect(any(n.endswith("_log.txt") for n in os.listdir(os.path.join(c1.dir, "varlog"))),
           "run 1: the canary's log is not in its own /var/log/trelvo")

    # 2. The canary mended; r1 fails a statement (its FIRMA_B has no PARTNERI): its stage
    #    ends, the third does not start.
    with open(os.path.join(c1.ext, firma), "w") as f:
        f.write(good)
    r1.isql(r1.company("b"), "drop table PARTNERI;\ncommit;\n")
    rc, out = fleet.playbook("2")
    outcome = {"c1": "ok", "r1": "failed", "r2": "ok", "r3": "not started", "r4": "not started"}
    check_run(fleet, "2", rc, out, outcome, stage_of, failed_at="r1")
    failures = [f for d in fleet.report("r1")["databases"] for f in d["failures"]]
    expect(len(failures) == 1 and failures[0]["statement"].startswith("ALTER TABLE PARTNERI ADD PIB"),
           "run 2: r1's failures: %s" % failures)
    expect(fleet.page().databases("r1")["FIRMA_B"][1].endswith("tone-warn"), "run 2: r1's FIRMA_B is not shown as failed")
    # r2 ran with the safety options the inventory gave it: single-user mode, no copy.
    safety = {d["alias"]: d["safety"] for d in fleet.report("r2")["databases"]}
    expect(safety["FIRMA_A"]["singleUser"] and not safety["FIRMA_A"]["copied"], "run 2: r2's safety: %s" % safety)
    with open(os.path.join(r2.dir, "varlib", "trelvo.INI"), "rb") as f:
        expect(b"[Automatski]\r\nKopiranjeBaza=0\r\nSingleUsrMod=1\r\n" in f.read(), "run 2: r2's settings file")
    safety = {d["alias"]: d["safety"] for d in fleet.report("c1")["databases"]}
    expect(safety["FIRMA_A"]["copied"] and not safety["FIRMA_A"]["singleUser"], "run 2: c1's safety: %s" % safety)
    shot(fleet, "fleet-rollout-stopped.png")

    # 3. Run again: the stopped stages go on; who was updated has nothing left to do.
    rc, out = fleet.playbook("3")
    outcome = {n: "ok" for n in HOSTS}
    check_run(fleet, "3", rc, out, outcome, stage_of)
    expect(not r1.has_column("b", "PARTNERI", "PIB"), "run 3: the statement that failed ran a second time on r1")
    shot(fleet, "fleet-rollout-done.png")


def shot(fleet, name):
    """A screenshot of the fleet page, for a person to look at; none without a browser."""
    browser = os.environ.get("TRELVO_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        return
    folder = os.environ.get("TRELVO_SCREENSHOT_DIR") or os.path.join(BUILD, "tests", "screenshots")
    os.makedirs(folder, exist_ok=True)
    profile = tempfile.mkdtemp(dir=fleet.work)
    argv = [browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
            "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile, "--window-size=1400,1800",
            "--screenshot=" + os.path.join(folder, name), "file://" + os.path.join(fleet.reports, "fleet.html")]
    if os.geteuid() == 0:
        argv.insert(1, "--no-sandbox")
    p = run(argv, timeout=60, check=False)
    say("screenshot %s: %s" % (os.path.join(folder, name), "written" if p.returncode == 0 else "failed"))


# ---------------------------------------------------------------------------------------

def preconditions():
    if os.geteuid() != 0:
        raise Skip("needs root (network namespaces, sshd, installing the package)")
    for tool in ("ip", "unshare", "ssh", "ssh-keygen", "ansible-playbook", "isql-fb", "apt-get", "dpkg-query", "lintian"):
        if not shutil.which(tool):
            raise Skip("%s is missing (scripts/packages.txt)" % tool)
    if not os.access("/usr/sbin/sshd", os.X_OK):
        raise Skip("/usr/sbin/sshd is missing (Debian: openssh-server)")
    if not os.path.isfile(os.path.join(BUILD, "CPackConfig.cmake")) or not os.path.isfile(os.path.join(BUILD, "src", "trelvo")):
        raise Skip("no build with the program in %s" % BUILD)
    probe = "trelvo-fleet-probe-%d" % os.getpid()
    p = subprocess.run(["ip", "netns", "add", probe], capture_output=True, text=True, timeout=30)
    if p.returncode != 0:
        raise Skip("network namespaces cannot be made here: " + p.stderr.strip())
    subprocess.run(["ip", "netns", "delete", probe], capture_output=True, timeout=30)


def take_package_lock():
    """The package is one for the whole machine: one trial at a time (scripts/package.sh --try too)."""
    fd = os.open(PACKAGE_LOCK, os.O_RDWR | os.O_CREAT, 0o644)
    deadline = time.monotonic() + 900
    while True:
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return fd
        except BlockingIOError:
            if time.monotonic() > deadline:
                raise Failure("another trial of the package does not end")
            time.sleep(0.5)


def package_state():
    """"not-installed" unless trelvo or trelvo-cli is there, or its configuration is."""
    p = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}\\n", "trelvo", "trelvo-cli"], capture_output=True, text=True)
    states = set(p.stdout.split()) - {"not-installed"}
    return ", ".join(sorted(states)) if states else "not-installed"


def build_package(fleet):
    out = run(["bash", os.path.join(REPO, "scripts", "package.sh"), "--no-build"], timeout=600,
              env=dict(os.environ, TRELVO_BUILD_DIR=BUILD)).stdout
    # A server needs trelvo-cli alone: the update runs as trelvo-cli update.
    debs = re.findall(r"^package: (/\S+/trelvo-cli_\S+\.deb)$", out, re.M)
    expect(debs and os.path.isfile(debs[-1]), "scripts/package.sh made no trelvo-cli package:\n" + out)
    fleet.deb = debs[-1]


def main():
    try:
        preconditions()
    except Skip as e:
        print("fleet: skipped: %s" % e)
        return SKIP
    lock = take_package_lock()
    undo_stale_runs()
    if package_state() != "not-installed":
        print("fleet: skipped: a trelvo package is on this machine already (installed or its configuration kept); not replacing it")
        return SKIP

    fleet = None
    status = 1
    interrupted = []

    def stop(signum, frame):
        interrupted.append(signum)
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, stop)
    try:
        fleet = Fleet()
        say("work folder %s; hosts %s" % (fleet.work, ", ".join("%s %s" % (h.name, h.ip) for h in fleet.hosts)))
        build_package(fleet)
        fleet.make_mount_points()
        # Installed by the playbook from here on, on every host: purged at the end.
        fleet.manifest.add("package", True)
        fleet.install_keys()
        for h in fleet.hosts:
            fleet.start_host(h)
        say("five hosts up, each with sshd and Firebird")
        scenario(fleet)
        say("all runs as expected")
        status = 0
    except Failure as e:
        print("fleet: FAILED: %s" % e, flush=True)
    except KeyboardInterrupt:
        print("fleet: interrupted", flush=True)
    finally:
        if fleet:
            for p in fleet.cleanup():
                print("fleet: cleanup: %s" % p, flush=True)
                status = status or 1
        os.close(lock)
    return status


if __name__ == "__main__":
    sys.exit(main())
