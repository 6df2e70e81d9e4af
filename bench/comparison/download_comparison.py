#!/usr/bin/env python3
"""Side-by-side download benchmark: the program's real window against the
download tools people use, all fetching from one nginx on 127.0.0.1.

Starts nginx with its own configuration in the build tree, serves the site
that bench_site generates and measures, several rounds each:
  - Download all of 1,000 pictures of 200 KiB, of 10 pictures of 20 MiB and
    of 10,000 pictures of 20 KiB, by the window offscreen (window_bench) and
    by each tool, in an order rotated every round, every run into an empty
    folder, every file then compared byte for byte with the served one;
  - listing the 10,000-entry album, against the floor curl | iconv | grep;
  - a collection query of a user page linking 20 albums, and the most page
    requests and connections that nginx saw at once.
Prints Markdown tables of medians with min-max and ratios, then every target
as met or NOT MET. Exits with 1 when a run failed or a file differed.
"""

import argparse
import ctypes
import os
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent
# The sub-folder of its directory that the program saves into.
DOWNLOAD_FOLDER = "图集"


# --- processes ---------------------------------------------------------------


# The soft limit on open files of a usual desktop session, under which every
# contestant runs.
DESKTOP_OPEN_FILES = 1024


def die_with_parent():
    """In a child, before it runs: SIGTERM for it when this script dies."""
    pr_set_pdeathsig = 1
    ctypes.CDLL(None).prctl(pr_set_pdeathsig, signal.SIGTERM)


def as_on_a_desktop():
    """In a contestant, before it runs: die with this script, and the
    desktop's soft limit on open files."""
    die_with_parent()
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    soft = DESKTOP_OPEN_FILES if hard == resource.RLIM_INFINITY else min(DESKTOP_OPEN_FILES, hard)
    resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))


@dataclass
class Finished:
    ms: float
    cpu_ms: float
    peak_rss_mb: float
    exit_code: int
    stdout: str
    stderr: str


def run_measured(command, cwd=None, env=None):
    """Runs `command` to its end: its wall time, processor time and peak RSS."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        child = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                 stdout=out, stderr=err, preexec_fn=as_on_a_desktop)
        _, status, usage = os.wait4(child.pid, 0)
        ms = (time.perf_counter() - start) * 1000
        child.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return Finished(ms, (usage.ru_utime + usage.ru_stime) * 1000, usage.ru_maxrss / 1024,
                        child.returncode,
                        out.read().decode(errors="replace"), err.read().decode(errors="replace"))


def free_port():
    """A port of 127.0.0.1 that was free a moment ago."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def filled_template(name, values):
    """The text of bench/`name` with each @NAME@ replaced by values[NAME]."""
    text = (HERE / name).read_text()
    for key, value in values.items():
        text = text.replace("@%s@" % key, str(value))
    return text


class Nginx:
    """nginx in the foreground, its configuration, logs and temporary files
    in `run_folder`; stopped when the `with` block ends, however it ends.
    `servers` are (template, values) of server blocks added to its own."""

    def __init__(self, run_folder, site_folder, port, servers=()):
        self.run_folder = run_folder
        self.port = port
        self.page_log = run_folder / "pages.log"
        run_folder.mkdir(parents=True, exist_ok=True)
        self.config = run_folder / "nginx.conf"
        # Started by root, nginx hands its workers to "nobody", who may not
        # read the build tree.
        values = {"USER_LINE": "user root;" if os.geteuid() == 0 else "", "RUN": run_folder,
                  "SITE": site_folder, "PORT": port}
        self.config.write_text(filled_template("nginx.conf.in", values))
        server_folder = run_folder / "servers"
        shutil.rmtree(server_folder, ignore_errors=True)
        server_folder.mkdir()
        for template, more_values in servers:
            (server_folder / Path(template).stem).with_suffix(".conf").write_text(
                filled_template(template, {**values, **more_values}))
        self.process = None

    def __enter__(self):
        self.process = subprocess.Popen(
            ["nginx", "-p", str(self.run_folder), "-c", str(self.config), "-e",
             str(self.run_folder / "error.log")],
            stdin=subprocess.DEVNULL, preexec_fn=die_with_parent)
        for _ in range(400):
            if self.process.poll() is not None:
                break
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return self
            except OSError:
                time.sleep(0.025)
        self.__exit__()
        raise RuntimeError("nginx did not start; see %s" % (self.run_folder / "error.log"))

    def __exit__(self, *_):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()


# --- the site and the contestants --------------------------------------------


def write_site(build, folder, origin, part=None):
    """Writes the generated site afresh, or only its `part` that bench_site
    names; what bench_site wrote, by name."""
    if folder.exists():
        shutil.rmtree(folder)
    done = run_measured([str(build / "bench" / "comparison" / "bench_site"), str(folder), origin,
                         *([part] if part else [])])
    if done.exit_code != 0:
        raise RuntimeError("bench_site failed: " + done.stderr)
    return dict(line.split("=", 1) for line in done.stdout.split())


def window_runs(done, figure):
    """The runs of `figure` that window_bench --raw printed, as dicts."""
    runs = []
    for line in done.stdout.splitlines():
        name, *pairs = line.split()
        if name == figure:
            runs.append({key: float(value) for key, value in (p.split("=") for p in pairs)})
    return runs


@dataclass
class Contestant:
    name: str
    # (urls file, urls, album address, out folder) -> command, run in the out folder
    command: object
    # The folder below the out folder where its files land.
    folder: str = ""


def contestants(build, origin):
    """Ours first, then the tool with our model, then the others."""
    window_bench = str(build / "bench" / "comparison" / "window_bench")
    return [
        Contestant("ours: 下载全部 in the window, offscreen",
                   lambda f, urls, album, out: [
                       window_bench, "--download-album", album, "--picture-base",
                       origin + "/pictures/", "--out", str(out), "--numbered", "--raw"],
                   DOWNLOAD_FOLDER),
        Contestant("curl -Z --http1.0 --parallel-max 4",
                   lambda f, urls, album, out: [
                       "curl", "-sS", "--fail", "-Z", "--http1.0", "--parallel-max", "4",
                       "--remote-name-all", *urls]),
        Contestant("curl -Z --parallel-max 16",
                   lambda f, urls, album, out: [
                       "curl", "-sS", "--fail", "-Z", "--parallel-max", "16",
                       "--remote-name-all", *urls]),
        Contestant("wget2 --max-threads=16",
                   lambda f, urls, album, out: ["wget2", "-q", "--max-threads=16", "-i", str(f)]),
        Contestant("wget -i (sequential)",
                   lambda f, urls, album, out: ["wget", "-q", "-i", str(f)]),
        Contestant("aria2c -j 16 -x 1",
                   lambda f, urls, album, out: [
                       "aria2c", "-q", "-j", "16", "-x", "1", "-i", str(f)]),
        Contestant("gallery-dl",
                   lambda f, urls, album, out: [
                       "gallery-dl", "-q", "--config-ignore", "-D", ".", "-f",
                       "{filename}.{extension}", "-i", str(f)]),
    ]


# --- checks --------------------------------------------------------------------


def same_bytes(a, b, chunk=1 << 22):
    """Whether files `a` and `b` hold the same bytes."""
    with open(a, "rb") as left, open(b, "rb") as right:
        while True:
            x, y = left.read(chunk), right.read(chunk)
            if x != y:
                return False
            if not x:
                return True


def download_problems(out, folder, expected):
    """What is wrong in `out`: each file of `expected` (name -> served file)
    must lie in `folder`, byte for byte as served, and nothing else may."""
    found = {p.relative_to(out).as_posix() for p in out.rglob("*") if p.is_file()}
    wanted = {"/".join(filter(None, (folder, name))): served for name, served in expected.items()}
    problems = ["missing " + name for name in sorted(wanted.keys() - found)[:3]]
    problems += ["unexpected " + name for name in sorted(found - wanted.keys())[:3]]
    differing = [name for name in sorted(found & wanted.keys())
                 if not same_bytes(out / name, wanted[name])]
    return problems + ["differs: " + name for name in differing[:3]]


# --- measuring -----------------------------------------------------------------


@dataclass
class Series:
    """One contestant's successful runs in round order, and its failures."""
    ms: list = field(default_factory=list)
    cpu_ms: list = field(default_factory=list)
    peak_rss_mb: list = field(default_factory=list)
    gui_gap_ms: list = field(default_factory=list)
    failures: list = field(default_factory=list)


def rotated(entrants, round_number):
    """The contestants in the order of round `round_number`: each round
    starts one further on, so none always runs first or after another."""
    shift = round_number % len(entrants)
    return entrants[shift:] + entrants[:shift]


def download_set(entrants, urls_file, album, site, rounds, out):
    """Every contestant once per round, in an order rotated each round."""
    urls = urls_file.read_text().split()
    # ".../pictures/small/7.jpg" is saved as 7.jpg and served from pictures/small/7.jpg.
    expected = {url.rsplit("/", 1)[1]: site / url.split("/", 3)[3] for url in urls}
    series = {entrant.name: Series() for entrant in entrants}
    for round_number in range(rounds):
        for entrant in rotated(entrants, round_number):
            if out.exists():
                shutil.rmtree(out)
            out.mkdir(parents=True)
            done = run_measured(entrant.command(urls_file, urls, album, out), cwd=out)
            record(series[entrant.name], entrant, done, download_problems(out, entrant.folder,
                                                                          expected))
    shutil.rmtree(out)
    return series


def record(series, entrant, done, problems):
    """Adds a finished run to `series`, as a failure when it went wrong."""
    if done.exit_code != 0:
        problems = ["exit code %d %s" % (done.exit_code, done.stderr.strip()[-300:])] + problems
    if problems:
        series.failures.append("; ".join(problems))
        return
    ms, cpu_ms = done.ms, done.cpu_ms
    if entrant.folder:
        # The window's own figures: from the click to the last row marked.
        run = window_runs(done, "download")[0]
        ms, cpu_ms = run["ms"], run["cpu_ms"]
        series.gui_gap_ms.append(run["gap_ms"])
    series.ms.append(ms)
    series.cpu_ms.append(cpu_ms)
    series.peak_rss_mb.append(done.peak_rss_mb)


def listing(build, origin, manifest, site, rounds):
    """The window's click-to-last-row runs, and the floor pipeline's runs."""
    album = origin + "/" + manifest["list_album"]
    window_bench = str(build / "bench" / "comparison" / "window_bench")
    ours = window_runs(run_measured([window_bench, "--list-album",
                                     album, "--runs", str(rounds), "--raw"]), "listing")
    env = dict(os.environ, ALBUM=album,
               ENTRY_PATTERN=(site / manifest["entry_pattern"]).read_text())
    floor_command = ('curl -s "$ALBUM" | iconv -f UTF-8 -t GBK '
                     '| LC_ALL=C grep -aoiP "$ENTRY_PATTERN" | wc -l')
    floor = [run_measured(["bash", "-c", floor_command], env=env) for _ in range(rounds)]
    return ours, floor


@dataclass
class PagesSeen:
    requests: int = 0
    most_in_flight: int = 0
    most_connections: int = 0


def collection(build, origin, user_page, nginx, rounds, albums):
    """The window's collection runs of `user_page`, and what nginx saw."""
    start = nginx.page_log.stat().st_size
    done = run_measured([str(build / "bench" / "comparison" / "window_bench"), "--user-page",
                         origin + "/" + user_page, "--runs", str(rounds), "--raw"])
    wanted = rounds * (1 + albums)
    # nginx logs a request just after its last byte has left.
    for _ in range(100):
        with open(nginx.page_log, "rb") as log:
            log.seek(start)
            lines = log.read().decode(errors="replace").splitlines()
        if len(lines) >= wanted:
            break
        time.sleep(0.02)
    # A line: msec connection active reading writing status bytes "request".
    fields = [line.split(None, 7) for line in lines]
    seen = PagesSeen(len(fields))
    seen.most_connections = max((int(f[2]) for f in fields), default=0)
    # At its own line a request no longer counts as reading or writing.
    seen.most_in_flight = max((int(f[3]) + int(f[4]) + 1 for f in fields), default=0)
    return window_runs(done, "collection"), seen, wanted


# --- reporting -------------------------------------------------------------------


def median(values):
    return statistics.median(values) if values else float("nan")


def spread(values):
    return "%.0f–%.0f" % (min(values), max(values)) if values else "–"


class Report:
    def __init__(self):
        self.targets = []
        self.failed = False

    def target(self, text, figure, met):
        self.targets.append("- %s: %s — %s" % (text, figure, "met" if met else "NOT MET"))

    def failure(self, text):
        self.failed = True
        print("FAILED " + text)

    def print_targets(self):
        print("\nTargets\n")
        print("\n".join(self.targets))


# Ours ÷ the tool with our model, at most, by the pictures of a set: ten
# thousand small pictures pay a thread each, which the tool does not.
def same_model_bound(pictures):
    return 1.15 if pictures > 1000 else 1.0


def report_downloads(report, title, entrants, series, most_ratio):
    ours = series[entrants[0].name]
    print("\n%s\n" % title)
    print("| contestant | median ms | min–max ms | ours ÷ it | CPU ms | peak RSS MB |")
    print("|---|--:|--:|--:|--:|--:|")
    for entrant in entrants:
        s = series[entrant.name]
        print("| %s | %.0f | %s | %.2f | %.0f | %.0f |" % (
            entrant.name, median(s.ms), spread(s.ms), median(ours.ms) / median(s.ms),
            median(s.cpu_ms), median(s.peak_rss_mb)))
    for entrant in entrants:
        for failure in series[entrant.name].failures:
            report.failure("%s: %s" % (entrant.name, failure))

    same_model, tools = entrants[1], [e for e in entrants[1:] if series[e.name].ms]
    theirs = series[same_model.name]
    ratio = median(ours.ms) / median(theirs.ms)
    report.target("%s: ours ≤ %.2f× %s" % (title, most_ratio, same_model.name),
                  "%.2f× (%s round by round)" % (ratio, paired_ratios(ours, theirs)),
                  ratio <= most_ratio)
    fastest = min(tools, key=lambda e: median(series[e.name].ms), default=same_model)
    ratio = median(ours.ms) / median(series[fastest.name].ms)
    report.target("%s: ours ≤ 2× the fastest tool, %s" % (title, fastest.name),
                  "%.2f×" % ratio, ratio <= 2.0)


def paired_ratios(ours, theirs):
    """Min–max of ours ÷ theirs within each round, when no run failed."""
    if len(ours.ms) != len(theirs.ms) or not ours.ms:
        return "n/a"
    ratios = [a / b for a, b in zip(ours.ms, theirs.ms)]
    return "%.2f–%.2f" % (min(ratios), max(ratios))


def report_window_load(report, title, ours, pictures):
    """Memory and the window's responsiveness, in every round of a set."""
    rss_target = 300 if pictures > 1000 else 200
    most_rss = max(ours.peak_rss_mb, default=float("nan"))
    report.target("%s: peak RSS < %d MB" % (title, rss_target), "%.0f MB at most" % most_rss,
                  most_rss < rss_target)
    most_gap = max(ours.gui_gap_ms, default=float("nan"))
    report.target("%s: longest GUI gap < 50 ms in every round" % title,
                  "%.0f ms at most, median %.0f" % (most_gap, median(ours.gui_gap_ms)),
                  most_gap < 50)


def report_processor_time(report, title, entrants, series):
    """Processor time against the tool with our model, and wall time against
    wget2."""
    ours, same_model = series[entrants[0].name], entrants[1]
    ratio = median(ours.cpu_ms) / median(series[same_model.name].cpu_ms)
    report.target("%s: our processor time ≤ 1.3× %s's" % (title, same_model.name),
                  "%.2f×" % ratio, ratio <= 1.3)
    wget2 = next((e for e in entrants if e.name.startswith("wget2")), None)
    if wget2 and series[wget2.name].ms:
        ratio = median(ours.ms) / median(series[wget2.name].ms)
        report.target("%s: ours ≤ 1.6× %s (moonshot 1.2×)" % (title, wget2.name), "%.2f×" % ratio,
                      ratio <= 1.6)


def report_listing(report, ours, floor, entries):
    ours_ms = [run["ms"] for run in ours]
    floor_ms = [done.ms for done in floor]
    counts = sorted({done.stdout.strip() for done in floor})
    print("\nListing the {:,}-entry album\n".format(entries))
    print("| | median ms | min–max ms | entries | longest GUI gap ms |")
    print("|---|--:|--:|--:|--:|")
    print("| ours: click to last row in the window | %.0f | %s | %s | %.0f |" % (
        median(ours_ms), spread(ours_ms), "/".join(sorted({"%d" % r["rows"] for r in ours})),
        max((r["gap_ms"] for r in ours), default=float("nan"))))
    print("| floor: curl \\| iconv -t GBK \\| grep -oP \\| wc -l | %.0f | %s | %s | |" % (
        median(floor_ms), spread(floor_ms), "/".join(counts)))
    if not ours or any(r["rows"] != entries for r in ours) or counts != [str(entries)]:
        report.failure("listing: not every run found %d entries" % entries)
    ratio = median(ours_ms) / median(floor_ms)
    report.target("listing: ≤ 0.5 s and ≤ 3× the floor",
                  "%.0f ms, %.2f× the floor" % (median(ours_ms), ratio),
                  median(ours_ms) <= 500 and ratio <= 3)


def report_collection(report, name, runs, seen, wanted):
    ms = [run["ms"] for run in runs]
    print("| %s | %.0f | %s | %s | %d of %d | %d | %d |" % (
        name, median(ms), spread(ms), "/".join("%d" % r["rows"] for r in runs), seen.requests,
        wanted, seen.most_in_flight, seen.most_connections))
    if not runs or seen.requests != wanted:
        report.failure("collection %s: %d runs, nginx saw %d of %d page requests" % (
            name, len(runs), seen.requests, wanted))


# --- main ------------------------------------------------------------------------


def default_out_root(work):
    """Pictures land in memory when possible: the tools are compared, not
    the disk (on a disk that discards on delete aria2c's control files cost
    it seconds)."""
    shm = Path("/dev/shm")
    return shm if shm.is_dir() and os.access(shm, os.W_OK) else work


def comparison_arguments(description, rounds):
    """The options every comparison takes; a script adds its own."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--build", type=Path, default=HERE.parent / "build" / "default")
    parser.add_argument("--rounds", type=int, default=rounds)
    parser.add_argument("--out-root", type=Path, help="where the download folders are made")
    return parser


def comparison_folders(args, name):
    """The build tree, the comparison's `name` folder in it, and the folder
    its runs download into; from now on SIGTERM ends the script cleanly."""
    build = args.build.resolve()
    work = build / name
    out = (args.out_root or default_out_root(work)) / ("vexa-%s-%d" % (name, os.getpid()))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    return build, work, out


def main():
    args = comparison_arguments(__doc__.split("\n\n")[0], 5).parse_args()
    build, work, out = comparison_folders(args, "download-comparison")

    port = free_port()
    origin = "http://127.0.0.1:%d" % port
    site = work / "site"
    manifest = write_site(build, site, origin)
    albums = int(manifest["collection_albums"])
    report = Report()
    try:
        with Nginx(work / "nginx", site, port) as nginx:
            print("nginx on %s; %d rounds; pictures saved below %s and checked byte for byte."
                  % (origin, args.rounds, out.parent))
            print("Ours is timed from the click on 下载全部 to the last row marked, the tools "
                  "from start to exit; CPU ms is the processor time (user and system) in that "
                  "span, peak RSS the whole process's.")
            entrants = contestants(build, origin)
            for title, album, urls in (
                    ("Download all, 1,000 pictures of 200 KiB", "small_album", "small_urls"),
                    ("Download all, 10 pictures of 20 MiB", "large_album", "large_urls"),
                    ("Download all, 10,000 pictures of 20 KiB", "many_album", "many_urls")):
                series = download_set(entrants, site / manifest[urls],
                                      origin + "/" + manifest[album], site, args.rounds, out)
                pictures = int(manifest[album + "_entries"])
                report_downloads(report, title, entrants, series, same_model_bound(pictures))
                report_window_load(report, title, series[entrants[0].name], pictures)
                if album == "small_album":
                    report_processor_time(report, title, entrants, series)

            report_listing(report, *listing(build, origin, manifest, site, args.rounds),
                           int(manifest["list_album_entries"]))

            print("\nCollection query of a user page linking %d albums, %s rows in all\n"
                  % (albums, manifest["collection_rows"]))
            print("| pages | median ms | min–max ms | rows at the end | page requests seen "
                  "| most requests at once | most connections at once |")
            print("|---|--:|--:|--:|--:|--:|--:|")
            runs, seen, wanted = collection(build, origin, manifest["user_page"], nginx,
                                            args.rounds, albums)
            report_collection(report, "as fast as nginx answers", runs, seen, wanted)
            runs, spaced, wanted = collection(build, origin, manifest["spaced_user_page"], nginx,
                                              1, albums)
            report_collection(report, "spaced 10 ms apart by nginx", runs, spaced, wanted)
            report.target("collection: page requests at once ≤ 2 (spaced pages)",
                          str(spaced.most_in_flight), spaced.most_in_flight <= 2)
            report.target("collection: page connections at once ≤ 2 (spaced pages)",
                          str(spaced.most_connections), spaced.most_connections <= 2)
    finally:
        shutil.rmtree(out, ignore_errors=True)
    report.print_targets()
    return 1 if report.failed else 0


if __name__ == "__main__":
    sys.exit(main())
