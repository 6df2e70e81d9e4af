#!/usr/bin/env python3
"""Download comparison across a round trip: the program and the download
tools fetching 200 pictures from nginx through latency_proxy, which makes
127.0.0.1 look like a host 50 or 100 ms away, over http and https.

Loopback has no latency, so there a connection costs nothing; across a round
trip each new connection costs one (and one more for a TLS handshake), and
an answer larger than the first window of TCP slow start costs more. Every
setting (round trip, picture size, slow start, scheme) runs each contestant
3 times in an order rotated every round, every run into an empty folder
whose files are then compared byte for byte with the served ones. Per run it
counts the connections the relay accepted and, over https, the full and the
resumed TLS handshakes that nginx logged. Prints a Markdown table per
setting and the targets as met or NOT MET; exits with 1 when a run failed or
a file differed.
"""

import math
import os
import shutil
import subprocess
import sys
import time
from dataclasses import dataclass, field
from pathlib import Path

import download_comparison
from download_comparison import (DOWNLOAD_FOLDER, Nginx, Report, comparison_arguments,
                                 comparison_folders, die_with_parent, download_problems, free_port,
                                 median, rotated, run_measured, spread, window_runs, write_site)

HERE = Path(__file__).resolve().parent
PICTURES = 200
# Downloads at once of the program and of the tools that are its model.
PLACES = 4
SIZES = {"small": "200 × 20 KiB", "large": "200 × 200 KiB"}


@dataclass(frozen=True)
class Setting:
    rtt_ms: int
    size: str
    slow_start: bool
    scheme: str

    def title(self):
        return "%s, %d ms, %s, slow start %s" % (self.scheme, self.rtt_ms, SIZES[self.size],
                                                  "on" if self.slow_start else "off")

    def floor_ms(self):
        """Every picture of a place one round trip after the last, plus the
        first connection's round trip and the album page's (and the TLS
        handshake's over https)."""
        trips = math.ceil(PICTURES / PLACES) + 2 + (1 if self.scheme == "https" else 0)
        return trips * self.rtt_ms


# The setting that every other varies one dimension of, the only one of --quick.
FIRST_SETTING = Setting(50, "small", False, "http")


def settings_to_run(quick, full):
    if quick:
        return [FIRST_SETTING]
    if full:
        return [Setting(rtt, size, slow, scheme) for scheme in ("http", "https")
                for rtt in (50, 100) for size in ("small", "large") for slow in (False, True)]
    # Each dimension varied once from the first setting, a bigger step for
    # https: the whole cross product takes about 45 minutes.
    return [FIRST_SETTING, Setting(100, "small", False, "http"),
            Setting(50, "large", True, "http"), Setting(50, "small", False, "https"),
            Setting(100, "large", True, "https")]


# --- the authority, the relay ---------------------------------------------------


def make_authority(folder):
    """A certificate authority and the server certificate of 127.0.0.1 it
    signed: folder/ca.pem, folder/server.pem, folder/server.key."""
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    (folder / "server.ext").write_text("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                                       "extendedKeyUsage=serverAuth\n")
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    for command in (
            ["openssl", "req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
             "-subj", "/CN=latency comparison authority",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
            ["openssl", "req", *key, "-keyout", "server.key", "-out", "server.csr",
             "-subj", "/CN=127.0.0.1"],
            ["openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"]):
        subprocess.run(command, cwd=folder, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return folder / "ca.pem"


class Proxy:
    """latency_proxy in front of `target_port`, for a `with` block."""

    def __init__(self, build, count_folder, setting, target_port):
        # In memory when `count_folder` is: a count file rewritten at every
        # connection must not wait on a busy disk.
        self.count_file = count_folder / ("vexa-latency-proxy-%d-%d.count"
                                          % (os.getpid(), target_port))
        self.command = [str(build / "bench" / "comparison" / "latency_proxy"),
                        "--rtt-ms", str(setting.rtt_ms),
                        "--listen-port", "0", "--target-port", str(target_port),
                        "--count-file", str(self.count_file)]
        if setting.slow_start:
            self.command.append("--slow-start")
        self.process = None
        self.port = None

    def __enter__(self):
        self.process = subprocess.Popen(self.command, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, text=True,
                                        preexec_fn=die_with_parent)
        first = self.process.stdout.readline().split()
        if first[:1] != ["listening"]:
            self.__exit__()
            raise RuntimeError("latency_proxy did not start")
        self.port = int(first[1])
        return self

    def __exit__(self, *_):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()
        self.count_file.unlink(missing_ok=True)

    def accepted(self):
        """The connections it accepted so far."""
        return self.counts()["accepted"]

    def counts(self):
        """What its count file says: accepted, late_max_us, late_mean_us,
        chunks, chunks_late_over_5ms."""
        return {name: int(value) for name, value in
                (pair.split("=") for pair in self.count_file.read_text().split())}


# --- the contestants --------------------------------------------------------------


@dataclass
class Place:
    """Where a contestant fetches from: the album page, the picture base,
    the pictures' addresses, and the relay in between."""
    album: str
    picture_base: str
    urls_file: Path
    urls: list
    proxy: Proxy
    scheme: str


@dataclass
class Contestant:
    name: str
    # (place, out folder, CA file) -> command, run in the out folder
    command: object
    ours: bool = False
    window: bool = False
    # Whether it runs in a setting: a tool that fetches one picture at a
    # time costs a round trip per picture, so it runs in one setting only.
    runs_in: object = lambda setting: True


def contestants(build):
    cli = str(build / "cli" / "vexa-cli")
    window_bench = str(build / "bench" / "comparison" / "window_bench")
    curl = ["curl", "-sS", "--fail", "-Z", "--remote-name-all"]
    return [
        Contestant("ours: vexa-cli album --download",
                   lambda p, out, ca: [cli, "album", p.album, "--download", "--numbered",
                                       "--into", str(out), "--picture-base", p.picture_base],
                   ours=True),
        Contestant("ours: 下载全部 in the window, offscreen",
                   lambda p, out, ca: [window_bench, "--download-album", p.album, "--picture-base",
                                       p.picture_base, "--out", str(out), "--numbered", "--raw"],
                   ours=True, window=True),
        Contestant("curl -Z --parallel-max 4 --parallel-immediate",
                   lambda p, out, ca: [*curl, "--parallel-max", "4", "--parallel-immediate",
                                       *p.urls]),
        Contestant("curl -Z --parallel-max 4 --http1.0",
                   lambda p, out, ca: [*curl, "--parallel-max", "4", "--http1.0", *p.urls]),
        Contestant("curl -Z --parallel-max 16",
                   lambda p, out, ca: [*curl, "--parallel-max", "16", *p.urls]),
        Contestant("wget2 --max-threads=4",
                   lambda p, out, ca: ["wget2", "-q", "--max-threads=4", "--ca-certificate",
                                       str(ca), "-i", str(p.urls_file)]),
        Contestant("aria2c -j 4 -x 1",
                   lambda p, out, ca: ["aria2c", "-q", "-j", "4", "-x", "1", "--ca-certificate",
                                       str(ca), "-i", str(p.urls_file)]),
        Contestant("gallery-dl (direct links, one at a time)",
                   lambda p, out, ca: ["gallery-dl", "-q", "--config-ignore", "-D", ".", "-f",
                                       "{filename}.{extension}", "-i", str(p.urls_file)],
                   runs_in=lambda setting: setting == FIRST_SETTING),
    ]


REUSED = "curl -Z --parallel-max 4 --parallel-immediate"


# --- measuring --------------------------------------------------------------------


@dataclass
class Series(download_comparison.Series):
    """Besides the times: per run the connections the relay accepted and
    the TLS handshakes nginx logged, and the scheme the runs used."""
    connections: list = field(default_factory=list)
    full_handshakes: list = field(default_factory=list)
    resumed_handshakes: list = field(default_factory=list)
    scheme: str = ""


class HandshakeLog:
    """nginx's https log: per connection, whether its handshake resumed."""

    def __init__(self, path):
        self.path = path
        self.offset = 0

    def skip_to_end(self):
        self.offset = self.path.stat().st_size if self.path.exists() else 0

    def new_handshakes(self):
        """Full and resumed handshakes of the connections logged since the
        last call."""
        if not self.path.exists():
            return 0, 0
        with open(self.path, "rb") as log:
            log.seek(self.offset)
            lines = log.read().decode(errors="replace").splitlines()
            self.offset = log.tell()
        reused = {}
        for line in lines:
            connection, flag = line.split()[:2]
            reused[connection] = flag == "r"
        resumed = sum(reused.values())
        return len(reused) - resumed, resumed


def run_setting(setting, entrants, places, expected, handshakes, ca, out, rounds, env):
    """Each contestant `rounds` times, in an order rotated each round."""
    entrants = [e for e in entrants if e.runs_in(setting)]
    series = {e.name: Series() for e in entrants}
    for round_number in range(rounds):
        for entrant in rotated(entrants, round_number):
            place = places[entrant.ours]
            shutil.rmtree(out, ignore_errors=True)
            out.mkdir(parents=True)
            before = place.proxy.accepted()
            handshakes.skip_to_end()
            done = run_measured(entrant.command(place, out, ca), cwd=out, env=env)
            s = series[entrant.name]
            s.scheme = place.scheme
            problems = download_problems(out, DOWNLOAD_FOLDER if entrant.ours else "", expected)
            if done.exit_code != 0:
                problems.insert(0, "exit code %d %s" % (done.exit_code,
                                                        done.stderr.strip()[-300:]))
            if problems:
                s.failures.append("; ".join(problems))
                continue
            # The window is timed from the click to the last row marked.
            s.ms.append(window_runs(done, "download")[0]["ms"] if entrant.window else done.ms)
            s.connections.append(place.proxy.accepted() - before)
            full, resumed = handshakes.new_handshakes()
            s.full_handshakes.append(full)
            s.resumed_handshakes.append(resumed)
    shutil.rmtree(out, ignore_errors=True)
    return entrants, series


def proxy_own_delay(setting, proxy, rounds=5):
    """The median time of one short request through the relay, against the
    two round trips it must take (handshake, request and answer)."""
    # A missing page: its short answer fits the first window of slow start.
    url = "http://127.0.0.1:%d/no-such-page" % proxy.port
    times = []
    for _ in range(rounds):
        done = subprocess.run(["curl", "-sS", "-o", "/dev/null", "-w", "%{time_total}", url],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=30)
        times.append(float(done.stdout) * 1000)
    return median(times), 2 * setting.rtt_ms


# --- reporting --------------------------------------------------------------------


def relay_timing(proxies):
    """How late the relays sent their chunks, in words."""
    counts = [proxy.counts() for proxy in proxies]
    chunks = sum(c["chunks"] for c in counts)
    mean_us = sum(c["late_mean_us"] * c["chunks"] for c in counts) / max(chunks, 1)
    return ("the relay sent its %d chunks %.2f ms late on average, %d of them more than 5 ms, "
            "%.1f ms at most" % (chunks, mean_us / 1000,
                                 sum(c["chunks_late_over_5ms"] for c in counts),
                                 max(c["late_max_us"] for c in counts) / 1000))


def report_setting(report, setting, entrants, series, timing):
    floor = setting.floor_ms()
    reused = median(series[REUSED].ms)
    print("\n%s — floor %d ms (⌈%d/%d⌉ + %d round trips); %s\n" % (
        setting.title(), floor, PICTURES, PLACES,
        floor // setting.rtt_ms - math.ceil(PICTURES / PLACES), timing))
    print("| contestant | median ms | min–max ms | ÷ curl 4 reused | ÷ floor | connections "
          "| TLS full / resumed |")
    print("|---|--:|--:|--:|--:|--:|--:|")
    for entrant in entrants:
        s = series[entrant.name]
        tls = ("%.0f / %.0f" % (median(s.full_handshakes), median(s.resumed_handshakes))
               if s.scheme == "https" else "(%s)" % s.scheme)
        print("| %s | %.0f | %s | %.2f | %.2f | %.0f | %s |" % (
            entrant.name, median(s.ms), spread(s.ms), median(s.ms) / reused,
            median(s.ms) / floor, median(s.connections), tls))
    for entrant in entrants:
        for failure in series[entrant.name].failures:
            report.failure("%s, %s: %s" % (setting.title(), entrant.name, failure))
    for entrant in (e for e in entrants if e.ours):
        s, name = series[entrant.name], "%s, %s" % (setting.title(), entrant.name)
        ratio = median(s.ms) / reused
        report.target("%s: ≤ 1.1× %s" % (name, REUSED), "%.2f×" % ratio, ratio <= 1.1)
        if not setting.slow_start:
            ratio = median(s.ms) / floor
            report.target("%s: ≤ 1.15× the floor" % name, "%.2f×" % ratio, ratio <= 1.15)
        most = max(s.connections, default=float("nan"))
        report.target("%s: connections ≤ %d pictures + 2 pages" % (name, PLACES),
                      "%s at most" % most, most <= PLACES + 2)
        if s.scheme == "https":
            most = max(s.full_handshakes, default=float("nan"))
            report.target("%s: at most one full TLS handshake" % name, "%s at most" % most,
                          most <= 1)


# --- main --------------------------------------------------------------------------


def main():
    parser = comparison_arguments(__doc__.split("\n\n")[0], 3)
    parser.add_argument("--quick", action="store_true", help="http, 50 ms, 20 KiB only")
    parser.add_argument("--full", action="store_true",
                        help="every round trip, size, slow start and scheme (about 45 minutes)")
    parser.add_argument("--ours-https", action="store_true",
                        help="ours fetches over https too in the https settings "
                             "(otherwise over http through a relay of the same round trip)")
    args = parser.parse_args()
    build, work, out = comparison_folders(args, "latency-comparison")
    # Each setting's table shows as it ends, also when the output is a file.
    sys.stdout.reconfigure(line_buffering=True)

    http_port, https_port = free_port(), free_port()
    site = work / "site"
    manifest = write_site(build, site, "http://127.0.0.1:%d" % http_port, "latency")
    ca = make_authority(work / "authority")
    # Every contestant trusts the authority the same way.
    env = dict(os.environ, CURL_CA_BUNDLE=str(ca), SSL_CERT_FILE=str(ca),
               REQUESTS_CA_BUNDLE=str(ca))
    report = Report()
    nginx = Nginx(work / "nginx", site, http_port,
                  [("nginx_tls.conf.in", {"TLS_PORT": https_port, "TLS": ca.parent})])
    handshakes = HandshakeLog(nginx.run_folder / "tls.log")
    started = time.monotonic()
    try:
        with nginx:
            print("nginx on 127.0.0.1:%d (http) and :%d (https), through latency_proxy; "
                  "medians of %d runs; pictures saved below %s and checked byte for byte. "
                  "Ours runs over %s in the https settings. Tools are timed from start to "
                  "exit, vexa-cli too (the album page included), the window from the click on "
                  "下载全部 to the last row marked (its album page fetched before the click). "
                  "gallery-dl fetches one picture at a time, a round trip each: it runs in "
                  "the first setting only." % (http_port, https_port, args.rounds, out.parent,
                                   "https" if args.ours_https else "http"))
            for setting in settings_to_run(args.quick, args.full):
                run_one_setting(build, setting, manifest, site, (http_port, https_port),
                                handshakes, ca, out, args, env, report)
    finally:
        shutil.rmtree(out, ignore_errors=True)
    print("\nThe whole comparison took %.0f s." % (time.monotonic() - started))
    report.print_targets()
    return 1 if report.failed else 0


def run_one_setting(build, setting, manifest, site, ports, handshakes, ca, out, args, env,
                    report):
    """Starts the relays of `setting`, measures it and reports it."""
    http_port, https_port = ports
    album = manifest["latency_%s_album" % setting.size]
    urls_file = site / manifest["latency_%s_urls" % setting.size]
    served = urls_file.read_text().split()
    # ".../pictures/latency_small/7.jpg" is saved as 7.jpg.
    expected = {url.rsplit("/", 1)[1]: site / url.split("/", 3)[3] for url in served}
    work = build / "latency-comparison"
    with Proxy(build, out.parent, setting, http_port) as plain, \
            Proxy(build, out.parent, setting, https_port) as secure:
        def place(scheme, proxy):
            origin = "%s://127.0.0.1:%d" % (scheme, proxy.port)
            urls = [origin + "/" + url.split("/", 3)[3] for url in served]
            listed = work / ("%s.urls" % scheme)
            listed.write_text("\n".join(urls) + "\n")
            return Place(origin + "/" + album, origin + "/pictures/", listed, urls, proxy, scheme)

        theirs = place(setting.scheme, secure if setting.scheme == "https" else plain)
        ours_scheme = "https" if setting.scheme == "https" and args.ours_https else "http"
        ours = theirs if ours_scheme == setting.scheme else place("http", plain)
        took, least = proxy_own_delay(setting, plain)
        print("\nOne page request through the relay at %d ms: %.1f ms, %.1f ms over the %d ms "
              "of its two round trips." % (setting.rtt_ms, took, took - least, least))
        entrants, series = run_setting(setting, contestants(build), {False: theirs, True: ours},
                                       expected, handshakes, ca, out, args.rounds, env)
        timing = relay_timing((plain, secure))
    report_setting(report, setting, entrants, series, timing)


if __name__ == "__main__":
    sys.exit(main())
