#!/usr/bin/env python3
"""Query benchmark: Korvane's query processor against recoll's AND query on the same index corpus.

Both indexes come from the indexing benchmark (index_bench.py), kept in the cache and built here
when missing or made from another corpus or driver build. The queries are one to four words drawn
with a fixed seed from the corpus's documents (words of three letters or more that both word
splitters find in the document drawn, in at least two documents and at most half of them), and one
query for the word found in the most documents.

For each query three times are taken, the best of a few runs: Korvane's in-process time from
submission to marked result (korvane-query-run with all the queries), Korvane's whole process
(korvane-query-run with that query alone) and recoll's whole process (recoll -t, an AND query, no
stem expansion). Both sets of documents are compared by path.

The two word splitters differ, so the sets may differ without either being wrong. Korvane's rules:
a word is a run of 1 to 24 characters between ASCII punctuation or spaces, so every non-ASCII
character (a box-drawing line, a typographic quote or dash) and ^ ` { | } ~ join the words they
touch, a longer run is dropped, accents are kept and only the first 255 columns of a line count
(a long-lined file over 32000 bytes is indexed from a re-broken copy too). recoll splits at every
character that is not a letter or digit (but keeps #include whole), folds accents and reads whole
lines. Each document found by one side only is explained by looking at where the query's words
occur in it. A plain model of each splitter, run over the corpus, gives the documents each side
should find; a difference that neither model nor any rule explains, such as a Korvane result that
differs from its own rules, is counted as unexplained.

Driver contract (korvane-query-run BASE_DIR QUERY...), one line a query on standard output:
  query "Q" ms T files ID1,ID2,...
with T the milliseconds from submission to marked result and the IDs the Files.DAT numbers of the
documents marked (FileName, lower-case DOS path: c: is the home folder, z: is /).

Standard library only. Usage: query_bench.py BUILD_DIR
"""

import collections
import json
import math
import os
import random
import re
import statistics
import sys
import unicodedata

import corpus
import index_bench
from index_bench import BenchError, dos_path

GOAL_MEDIAN_MS = 50
GOAL_EVERY_MS = 200
SEED = 20240611
PER_SIZE = 10
SIZES = (1, 2, 3, 4)
REPEAT = max(1, int(os.environ.get("BENCH_QUERY_REPEAT", "3")))
TIMEOUT = 600
# Raised whenever the word models or the drawing of queries change, so that the cached plan is
# made again.
PLAN_VERSION = "3"

KORVANE_TOKEN = re.compile(r"[^ -/:-@\[-\]_\t\n\r]+")
# recoll takes a word that starts with # whole (#include, #define): the word alone is not indexed.
# It also reads a byte-order mark as part of a word.
RECOLL_TOKEN = re.compile(r"(?<![^\W_])#+(?:[^\W_]|\ufeff)+|(?:[^\W_]|\ufeff)+")
KORVANE_SEPARATORS = set(" !\"#$%&'()*+,-./:;<=>?@[\\]_\t")
LINE_WINDOW = 255
LARGE_FILE = 32000
VERSE_LINE = 240
VERSE_LINES = 101
WORD_LIMIT = 24
QUERY_LINE = re.compile(r'^query "(.*)" ms ([0-9.]+) files ?([0-9, ]*)$')

log = corpus.log


# ---- the two word splitters, as plain models ----------------------------------------------------

def windowed(text):
    """TEXT with each line as Korvane's reader delivers it: tabs expanded, cut to 255 columns."""
    lines = text.split("\n")
    for i, line in enumerate(lines):
        if len(line) > LINE_WINDOW // 8 and (len(line) > LINE_WINDOW or "\t" in line):
            lines[i] = line.rstrip("\r").expandtabs(8)[:LINE_WINDOW]
    return "\n".join(lines)


def rebroken(text, size):
    """Whether Korvane also indexes a re-broken copy of this plain-text document: one over 32000
    bytes with a line of 240 characters or more among its first 101."""
    first = text.split("\n", VERSE_LINES)[:VERSE_LINES]
    return size > LARGE_FILE and any(len(line) >= VERSE_LINE for line in first)


def korvane_words(text, size):
    """The words of ASCII letters Korvane's indexer finds in TEXT, a file of SIZE bytes, lower
    case. A re-broken copy brings the words past column 255 in too (words a re-break cuts inside
    are not modelled)."""
    # The reader takes a byte-order mark for what it is.
    text = text.removeprefix("\ufeff")
    tokens = set(KORVANE_TOKEN.findall(windowed(text)))
    if rebroken(text, size):
        tokens |= set(KORVANE_TOKEN.findall(text))
    return {w.lower() for w in tokens if len(w) <= WORD_LIMIT and w.isascii() and w.isalpha()}


def fold(word):
    """Lower case without accents, as recoll compares words."""
    word = word.lower()
    if word.isascii():
        return word
    return "".join(c for c in unicodedata.normalize("NFKD", word) if not unicodedata.combining(c))


def recoll_words(text):
    """The words of ASCII letters recoll finds in TEXT (split at anything not a letter or digit,
    except a # that starts a word)."""
    words = set()
    for token in set(RECOLL_TOKEN.findall(text)):
        word = fold(token)
        if word.isascii() and word.isalpha():
            words.add(word)
    return words


def read_text(path):
    """A corpus file's text and its size in bytes."""
    with open(path, "rb") as f:
        data = f.read()
    return data.decode("utf-8", errors="replace"), len(data)


# ---- the plan: queries and what each splitter should find ---------------------------------------

def make_plan(texts):
    """Draws the queries and finds, by both models, the documents that hold each query word."""
    log("queries: reading the corpus to draw them (once for this corpus)")
    frequency = collections.Counter()
    for path in texts.files:
        frequency.update(korvane_words(*read_text(path)))
    count = len(texts.files)
    rng = random.Random(SEED)
    queries = []
    for words in SIZES:
        drawn = 0
        while drawn < PER_SIZE:
            text, size = read_text(texts.files[rng.randrange(count)])
            both = korvane_words(text, size) & recoll_words(text)
            choices = sorted(w for w in both if len(w) >= 3 and 2 <= frequency[w] <= count // 2)
            if len(choices) < words:
                continue
            query = " ".join(rng.sample(choices, words))
            if query not in queries:
                queries.append(query)
                drawn += 1
    every, every_count = max(frequency.items(), key=lambda item: (item[1], item[0]))
    queries.append(every)
    wanted = {w for q in queries for w in q.split()}
    korvane, recoll = collections.defaultdict(list), collections.defaultdict(list)
    for i, path in enumerate(texts.files):
        text, size = read_text(path)
        for w in korvane_words(text, size) & wanted:
            korvane[w].append(i)
        for w in recoll_words(text) & wanted:
            recoll[w].append(i)
    return {"version": PLAN_VERSION, "corpus": texts.fingerprint, "queries": queries,
            "every": every, "every_share": every_count / count,
            "korvane": korvane, "recoll": recoll}


def load_plan(texts):
    """The plan, from the cache where it was made for this corpus by this version of the models."""
    path = os.path.join(corpus.cache_root(), "index", "queries.json")
    try:
        with open(path, encoding="utf-8") as f:
            plan = json.load(f)
        if plan["version"] == PLAN_VERSION and plan["corpus"] == texts.fingerprint:
            return plan
    except (OSError, ValueError, KeyError):
        pass
    plan = make_plan(texts)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        json.dump(plan, f)
    return plan


def modelled(plan, side, query):
    """Indices of the documents that hold every word of QUERY by SIDE's model."""
    found = None
    for word in query.split():
        docs = set(plan[side].get(word, ()))
        found = docs if found is None else found & docs
    return found or set()


# ---- runs ---------------------------------------------------------------------------------------

def korvane_in_process(query_driver, base, queries):
    """Per query: the best in-process milliseconds over the runs, and the IDs of the first run.
    Each run starts at another query, so that no query always pays for the first one's setup."""
    best, ids = {}, {}
    for run_number in range(REPEAT):
        shift = run_number * len(queries) // REPEAT
        order = queries[shift:] + queries[:shift]
        run = index_bench.measure([query_driver, base] + order, "korvane-query-run", TIMEOUT)
        seen = {}
        for line in run.lines:
            if match := QUERY_LINE.match(line.strip()):
                seen[match[1]] = (float(match[2]), [i for i in re.split(r"[, ]+", match[3]) if i])
        for query in queries:
            if query not in seen:
                raise BenchError(f'korvane-query-run printed no line for the query "{query}"')
            ms, found = seen[query]
            best[query] = min(best.get(query, ms), ms)
            ids.setdefault(query, found)
    return best, ids


def recoll_argv(confdir, query):
    # -q takes the words as an AND query; -s "" turns stem expansion off; -n 0 lists every result.
    return ["recoll", "-t", "-c", confdir, "-b", "-n", "0", "-s", "", "-q", query]


def recoll_paths(lines):
    return {line[len("file://"):] for line in lines if line.startswith("file://")}


def process_times(query_driver, base, confdir, queries):
    """Per query: the best whole-process milliseconds of Korvane and of recoll, and recoll's
    result paths. The two alternate, so that both meet the same load."""
    korvane, recoll, paths = {}, {}, {}
    for query in queries:
        for _ in range(REPEAT):
            run = index_bench.measure([query_driver, base, query], "korvane-query-run", TIMEOUT)
            korvane[query] = min(korvane.get(query, math.inf), run.wall * 1000)
            run = index_bench.measure(recoll_argv(confdir, query), "recoll -t", TIMEOUT)
            recoll[query] = min(recoll.get(query, math.inf), run.wall * 1000)
            paths.setdefault(query, recoll_paths(run.lines))
    return korvane, recoll, paths


# ---- why the two sets differ --------------------------------------------------------------------

UNEXPLAINED = "unexplained: "


def describe(character):
    if character.isascii() and character.isprintable():
        return character
    name = unicodedata.name(character, "")
    shown = character if character.isprintable() else ""
    return f"{shown} U+{ord(character):04X} {name.lower()}".replace("  ", " ").strip()


def occurrence_reason(line, match, word):
    """Why Korvane's splitter does not take one occurrence of WORD (a recoll word) in LINE."""
    start, end = match.span()
    if len(line[:end].expandtabs(8)) > LINE_WINDOW:
        return f"past column {LINE_WINDOW} of its line"
    left, right = start, end
    while left > 0 and line[left - 1] not in KORVANE_SEPARATORS:
        left -= 1
    while right < len(line) and line[right] not in KORVANE_SEPARATORS:
        right += 1
    joiners = sorted({c for c in line[left:right] if not c.isalnum()})
    if joiners:
        return "joined by " + ", ".join(describe(c) for c in joiners)
    if match[0].lower() != word:
        return "written with accents, which recoll folds"
    return UNEXPLAINED + "Korvane's rules should find it"


def why_not_korvane(text, word):
    """Reasons, with an example, why Korvane's splitter misses WORD where recoll's finds it."""
    reasons, example = collections.Counter(), None
    for line in text.split("\n"):
        line = line.rstrip("\r")
        if word not in fold(line):
            continue
        for match in RECOLL_TOKEN.finditer(line):
            if fold(match[0]) == word:
                reason = occurrence_reason(line, match, word)
                reasons[reason] += 1
                if example is None:
                    example = line.strip()[:100]
    if not reasons:
        reasons[UNEXPLAINED + "recoll's rules do not find the word either"] += 1
    return reasons.most_common(1)[0][0], example


def why_not_recoll(text, size, word):
    """Reasons, with an example, why recoll's splitter misses WORD where Korvane's finds it."""
    reasons, example = collections.Counter(), None
    whole = rebroken(text, size)
    marked = text.startswith("\ufeff")
    for number, line in enumerate(text.removeprefix("\ufeff").split("\n")):
        line = line.rstrip("\r").expandtabs(8)
        if word not in line.lower():
            continue
        for match in KORVANE_TOKEN.finditer(line if whole else line[:LINE_WINDOW]):
            if match[0].lower() != word:
                continue
            start, end = match.span()
            if end == LINE_WINDOW and not whole and line[end:end + 1] not in KORVANE_SEPARATORS:
                reason = f"a word cut at column {LINE_WINDOW}, whose first part Korvane indexes"
            elif marked and number == 0 and start == 0:
                reason = "recoll reads the file's byte-order mark as part of its first word"
            elif line[start - 1:start] == "#":
                reason = "recoll takes a word that starts with # whole (#include)"
            else:
                reason = UNEXPLAINED + "recoll's rules should find it"
            reasons[reason] += 1
            if example is None:
                example = line.strip()[:100]
    if not reasons:
        reasons[UNEXPLAINED + "Korvane's rules do not find the word either"] += 1
    return reasons.most_common(1)[0][0], example


def explain(query, side_only, doc, path, plan, korvane_model, recoll_model, waiting):
    """(reason, example) for document DOC, the file PATH, found by one side only; WAITING tells
    whether Korvane's row of the file still waits to be indexed (None: there is no row)."""
    if side_only == "recoll":
        if doc in korvane_model:
            if waiting is None:
                return UNEXPLAINED + "Korvane has no row for this file", None
            if waiting:
                return UNEXPLAINED + "Korvane did not index this file (NeedsIndex still true)", None
            return UNEXPLAINED + "Korvane's rules find every word here, Korvane did not", None
        missing = [w for w in query.split() if doc not in set(plan["korvane"].get(w, ()))]
        return why_not_korvane(read_text(path)[0], missing[0])
    if doc not in korvane_model:
        return UNEXPLAINED + "Korvane's rules do not find every word here", None
    if doc in recoll_model:
        return UNEXPLAINED + "recoll's rules find every word here, recoll did not", None
    missing = [w for w in query.split() if doc not in set(plan["recoll"].get(w, ()))]
    return why_not_recoll(*read_text(path), missing[0])


# ---- report -------------------------------------------------------------------------------------

def ms(value, width=9):
    return f"{'-' if value is None else f'{value:.1f}':>{width}}"


def median_of(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def run(build):
    query_driver = index_bench.driver(build, "korvane-query-run")
    index_driver = index_bench.driver(build, "korvane-index-run")
    texts = corpus.ensure()
    log(f"corpus: {len(texts.files)} files, {texts.bytes / 1e6:.1f} MB, in {texts.root}")
    base, confdir = index_bench.ensure_indexes(index_driver, texts)
    plan = load_plan(texts)
    queries = plan["queries"]
    every = plan["every"]
    log(f"queries: {len(queries)} ({PER_SIZE} each of {', '.join(map(str, SIZES))} words, and "
        f"\"{every}\" found in {plan['every_share']:.0%} of the files); best of {REPEAT} runs")

    in_process, korvane_ids = korvane_in_process(query_driver, base, queries)
    korvane_process, recoll_process, recoll_found = process_times(query_driver, base, confdir,
                                                                   queries)
    rows = index_bench.korvane_files(base)
    waiting = dict(rows.values())
    position = {dos_path(path): i for i, path in enumerate(texts.files)}
    outside = collections.Counter()

    header = (f"{'#':>3}  {'query':<40}{'rules':>7}{'Korvane':>8}{'recoll':>8}  {'same':<5}"
              f"{'K ms':>9}{'K proc ms':>10}{'recoll ms':>10}")
    log(header)
    log("-" * len(header))
    differences = []
    same = agree = rule_breaks = 0
    for n, query in enumerate(queries, 1):
        korvane = set()
        for i in korvane_ids[query]:
            name = rows.get(i, (f"number {i}, not in Files.DAT",))[0]
            if name in position:
                korvane.add(position[name])
            else:
                outside[name] += 1
        recoll = {position[dos_path(p)] for p in recoll_found[query] if dos_path(p) in position}
        korvane_model = modelled(plan, "korvane", query)
        recoll_model = modelled(plan, "recoll", query)
        rule_breaks += len(korvane ^ korvane_model)
        reasons = collections.Counter()
        examples = {}
        for side, docs in (("recoll", recoll - korvane), ("Korvane", korvane - recoll)):
            for doc in sorted(docs):
                path = texts.files[doc]
                reason, example = explain(query, side, doc, path, plan, korvane_model,
                                          recoll_model, waiting.get(dos_path(path)))
                key = (side, reason)
                reasons[key] += 1
                examples.setdefault(key, (os.path.relpath(path, texts.root), example))
        same += korvane == recoll
        agree += not any(reason.startswith(UNEXPLAINED) for _, reason in reasons)
        if reasons:
            differences.append((query, reasons, examples))
        label = query if len(query) <= 38 else query[:35] + "..."
        log(f"{n:>3}  {label:<40}{len(korvane_model):>7}{len(korvane):>8}{len(recoll):>8}  "
            f"{'yes' if korvane == recoll else 'no':<5}{ms(in_process[query])}"
            f"{ms(korvane_process[query], 10)}{ms(recoll_process[query], 10)}")
    log("-" * len(header))
    drawn = queries[:-1]
    korvane_median = median_of(in_process[q] for q in drawn)
    process_median = median_of(korvane_process[q] for q in drawn)
    recoll_median = median_of(recoll_process[q] for q in drawn)
    log(f"{'':>3}  {'median of the drawn queries':<40}{'':>7}{'':>8}{'':>8}  {'':<5}"
        f"{ms(korvane_median)}{ms(process_median, 10)}{ms(recoll_median, 10)}")
    log("rules: the documents that hold every word by Korvane's word rules, computed here; "
        "K ms: Korvane in process, submission to marked result; K proc ms and recoll ms: the "
        "whole process")

    if differences:
        log("")
        log("documents found by one side only, and why (an example file and line for each reason):")
        for query, reasons, examples in differences:
            log(f'  "{query}"')
            for (side, reason), count in sorted(reasons.items()):
                where, line = examples[(side, reason)]
                log(f"    {count:>5} only {side}: {reason}; e.g. {where}"
                    + (f": {line!r}" if line else ""))
    if rule_breaks:
        log(f"note: Korvane's results differ from its own word rules in {rule_breaks} documents "
            "(listed above as unexplained)")
    if outside:
        log(f"note: Korvane also marked files outside the corpus, {sum(outside.values())} times "
            "in all: " + ", ".join(f"{name} ({count})" for name, count in outside.most_common(5)))

    print(f"bench query korvane-median: {ms(korvane_median, 0)} ms (goal < {GOAL_MEDIAN_MS})")
    print(f"bench query korvane-process-median: {ms(process_median, 0)} ms (goal none)")
    print(f"bench query recoll-median: {ms(recoll_median, 0)} ms (goal none)")
    print(f"bench query every-document-word: {ms(in_process[every], 0)} ms for \"{every}\", in "
          f"{plan['every_share']:.0%} of the files (goal < {GOAL_EVERY_MS})")
    print(f"bench query same-documents: {same / len(queries):.0%} of {len(queries)} queries "
          "(goal none)")
    print(f"bench query agreement: {agree / len(queries):.0%} of the queries differ only where "
          "the word splitters differ (goal 100%)")


def main(argv):
    if len(argv) != 2:
        print("usage: query_bench.py BUILD_DIR", file=sys.stderr)
        return 2
    try:
        with corpus.exclusive():
            run(os.path.abspath(argv[1]))
    except (BenchError, corpus.CorpusError) as error:
        print(f"bench query: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
