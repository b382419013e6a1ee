#!/usr/bin/python3
"""Fits the confidence model and chooses the standard profile's variants.

    tools/fit_confidence.py --bench ../shared/bench --data DIR [--write]
                            [--sets uspto,uob,...] [--seed 1] [--order a,b,c]
                            [--cost POINTS] [--threshold T --bonus B]

DIR holds one folder per benchmark set, DIR/SET, written by the
confidence_data tool over the set's development half (the images of even
index in name order), with every variant:

    build/tools/confidence_data DIR/SET --variants all IMAGES-OF-EVEN-INDEX...

Each variant's molfiles are scored against the set's truth (exact standard
InChI, with the benchmark's score.py), and a logistic model of "this reading
is exactly right" is fitted on the confidence features of every reading
(L2-regularised Newton steps; features standardised for the fit and the
weights folded back).  Then the variants are chosen greedily: the next
variant is the one that, read whenever the best confidence so far is below
the threshold, raises the mean exact rate over the sets most, the reading
kept being the one of highest log-odds plus a bonus per other reading of
the same signature (the same structure); the threshold and the bonus are
chosen with it.  Prints the weights, the area under the ROC curve per set,
the chosen variants with the rate after each, how often each variant is
kept and the readings per picture, and a calibration table; --write rewrites
src/recognition/ConfidenceWeights.h and the variant list of the standard
profile (src/api/StandardVariants.h).

Only the development half is read here; the other half is measured by
bench/accuracy.py with the command as built.  Needs Debian's python3 with
numpy, python3-rdkit and python3-openbabel (for the scorer).
"""
import argparse
import concurrent.futures
import json
import os
import random
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "bench"))
import common  # noqa: E402

# L2 penalty of the standardised weights: keeps rare figures (a reading with
# five odd elements) from taking extreme weights.
L2 = 1.0
MAX_VARIANTS = 6
# Agreement counts up to this many other readings.
MAX_AGREEING = 2
# What one more reading per picture must earn, in points of the mean exact
# rate: the variants spend the speed margin, not all of it.
COST_PER_READING = 0.25
JOBS = 4


def load(data_dir, bench, name, cache):
    """Rows (name, variant, features, exact, signature) of one set."""
    folder = os.path.join(data_dir, name)
    rows = [json.loads(l) for l in open(os.path.join(folder, "features.jsonl"))]
    names = sorted({r["name"] for r in rows})
    exact = {}
    variants = sorted({r["variant"] for r in rows})
    todo = [v for v in variants if not os.path.exists(os.path.join(cache, "%s-%s.json" % (name, v)))]
    with concurrent.futures.ThreadPoolExecutor(JOBS) as pool:
        list(pool.map(lambda v: common.score(bench, name, os.path.join(folder, v),
                                             os.path.join(cache, "%s-%s.json" % (name, v)), names), todo))
    for variant in variants:
        with open(os.path.join(cache, "%s-%s.json" % (name, variant))) as fh:
            for img in json.load(fh)["images"]:
                exact[(img["name"], variant)] = bool(img.get("exact"))
    out = []
    for r in rows:
        f = r["features"] if r["ok"] else None
        # Empty readings agree with nothing (every one has the same print).
        sig = r.get("signature") if f is not None and f[0] == 0 else None
        out.append((r["name"], r["variant"], f, exact.get((r["name"], r["variant"]), False), sig))
    return names, out


def fit(X, y, weight=None):
    """Logistic regression of y on X; `weight` per row (default 1)."""
    weight = np.ones(len(y)) if weight is None else weight
    mu = X.mean(axis=0)
    sd = X.std(axis=0)
    sd[sd == 0] = 1.0
    Z = (X - mu) / sd
    Z = np.hstack([np.ones((len(Z), 1)), Z])
    w = np.zeros(Z.shape[1])
    for _ in range(50):
        p = 1 / (1 + np.exp(-np.clip(Z @ w, -50, 50)))
        g = Z.T @ (weight * (p - y)) + L2 * np.r_[0, w[1:]]
        H = (Z * (weight * p * (1 - p))[:, None]).T @ Z + L2 * np.diag(np.r_[0, np.ones(len(w) - 1)])
        step = np.linalg.solve(H, g)
        w -= step
        if np.abs(step).max() < 1e-8:
            break
    weights = w[1:] / sd
    bias = w[0] - (w[1:] * mu / sd).sum()
    return bias, weights


def committed_choice(feature_names):
    """The bias and weights of the committed choosing model, by figure name
    (a figure the header does not name weighs 0)."""
    import re
    text = open(os.path.join(REPO, "src", "recognition", "ConfidenceWeights.h")).read()
    bias = float(re.search(r"CONFIDENCE_BIAS = ([-+0-9.e]+);", text).group(1))
    block = re.search(r"CONFIDENCE_WEIGHTS\[\] = \{(.*?)\};", text, re.S).group(1)
    named = {m.group(2): float(m.group(1)) for m in re.finditer(r"([-+0-9.e]+), // (\w+)", block)}
    return bias, np.array([named.get(n, 0.0) for n in feature_names])


def logit(p):
    p = min(1 - 1e-6, max(1e-6, p))
    return float(np.log(p / (1 - p)))


def choose(readings, order, threshold, bonus=0.0):
    """readings: {variant: (confidence, exact, signature)} of one picture.

    Reads the base, then the variants in order while the best confidence so
    far is below the threshold; keeps the reading of highest log-odds plus
    `bonus` per other reading read that states the same structure.  Returns
    the kept reading, the readings read, how many others agree with the
    kept one, and its variant."""
    tried = [("base", readings.get("base", (0.0, False, None, 0.0)))]
    for v in order:
        if max(r[0] for _, r in tried) >= threshold:
            break
        if v in readings:
            tried.append((v, readings[v]))

    def agree(i):
        sig = tried[i][1][2]
        return 0 if sig is None else min(MAX_AGREEING, sum(1 for j, (_, o) in enumerate(tried) if j != i and o[2] == sig))

    kept, kept_score = 0, None
    for i, (_, r) in enumerate(tried):
        sc = logit(r[0]) + bonus * agree(i)
        if kept_score is None or sc > kept_score:
            kept, kept_score = i, sc
    return tried[kept][1], len(tried), agree(kept), tried[kept][0]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bench", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--sets", default=",".join(common.SETS))
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--write", action="store_true")
    ap.add_argument("--order", help="evaluate this variant list (a,b,c) instead of choosing one")
    ap.add_argument("--threshold", type=float,
                    help="with --order: keep this threshold rather than choosing one")
    ap.add_argument("--bonus", type=float,
                    help="with --order: keep this agreement bonus rather than choosing one")
    ap.add_argument("--without", default="", help="figures to leave out of the fit (a,b)")
    ap.add_argument("--cv", action="store_true", help="print a two-fold area under the ROC curve per set")
    ap.add_argument("--balance", type=float, nargs="?", const=1.0, default=0.0, metavar="POWER",
                    help="weigh each set by (mean readings / its readings) ** POWER in the fit: 1 (the"
                         " default of the bare flag) weighs every set alike, 0 (without the flag) every reading")
    ap.add_argument("--keep-choice", action="store_true",
                    help="keep the committed model that chooses among readings (CONFIDENCE_WEIGHTS, figures"
                         " it lacks at 0) and fit only the judged model the reported confidence is made of")
    ap.add_argument("--cost", type=float, default=COST_PER_READING,
                    help="points of the mean exact rate one more reading per picture must earn (default %(default)s)")
    args = ap.parse_args()
    random.seed(args.seed)
    cache = os.path.join(args.data, "scores")
    os.makedirs(cache, exist_ok=True)

    sets = {}
    for name in args.sets.split(","):
        if os.path.isdir(os.path.join(args.data, name)):
            sets[name] = load(args.data, args.bench, name, cache)
    feature_names = json.load(open(os.path.join(args.data, next(iter(sets)), "features.json")))
    # Figures left out of the fit (weight 0), to measure what one adds.
    dropped = [feature_names.index(n) for n in args.without.split(",") if n]

    # Each set weighs as much in the fit as the mean set (with --balance):
    # uspto and uob have six times the pictures of clef2012 and trec2011,
    # whose drawings would otherwise count for little.
    X, y, wt = [], [], []
    readings = {name: sum(1 for r in rows if r[2] is not None) for name, (_, rows) in sets.items()}
    mean_readings = sum(readings.values()) / float(len(readings))
    for name, (_, rows) in sets.items():
        for _, _, f, ex, _ in rows:
            if f is not None:
                X.append(f)
                y.append(1.0 if ex else 0.0)
                wt.append((mean_readings / readings[name]) ** args.balance)
    X, y, wt = np.array(X), np.array(y), np.array(wt)
    X[:, dropped] = 0.0
    bias, weights = fit(X, y, wt)
    if args.cv:
        # Two folds of the development half by picture: each fitted on the
        # other, the area under the ROC curve of the base readings per set.
        fold_of = {}
        for name, (names, _) in sets.items():
            for i, n in enumerate(names):
                fold_of[(name, n)] = (i // 2) % 2
        rows_all = [(name, n, v, f, ex) for name, (_, rows) in sets.items() for n, v, f, ex, _ in rows if f is not None]
        fold = np.array([fold_of[(name, n)] for name, n, _, _, _ in rows_all])
        print("two-fold AUC of the base reading (development half):")
        held = {}
        for k in (0, 1):
            b, w = fit(X[fold != k], y[fold != k], wt[fold != k])
            for (name, n, v, f, ex), z in zip(rows_all, X @ w + b):
                if v == "base" and fold_of[(name, n)] == k:
                    held.setdefault(name, []).append((float(z), ex))
        for name, pairs in held.items():
            print("  %-14s %.3f" % (name, common.auc(pairs)))
        print("  %-14s %.3f" % ("mean", sum(common.auc(p) for p in held.values()) / len(held)))
    print("fitted on %d readings (%d exact)" % (len(y), int(y.sum())))
    for n, w in zip(feature_names, weights):
        print("  %-20s %+.4f" % (n, w))
    print("  %-20s %+.4f" % ("bias", bias))

    # The model that chooses among the readings of a picture: the one just
    # fitted, or with --keep-choice the committed one.
    choice_bias, choice_weights = bias, weights
    if args.keep_choice:
        choice_bias, choice_weights = committed_choice(feature_names)
        print("choosing with the committed model (%d figures weighed)" % int((choice_weights != 0).sum()))

    def conf(f, b=None, w=None):
        # As the library does: an empty reading has confidence 0.
        if f is None or f[0] > 0:
            return 0.0
        b, w = (bias, weights) if b is None else (b, w)
        return float(1 / (1 + np.exp(-(b + np.dot(w, f)))))

    per_set = {}
    for name, (names, rows) in sets.items():
        table = {}
        for n, v, f, ex, sig in rows:
            # (choice confidence, exact, signature, judged confidence)
            table.setdefault(n, {})[v] = (conf(f, choice_bias, choice_weights), ex, sig, conf(f))
        per_set[name] = table
        base = [(table[n]["base"][3], table[n]["base"][1]) for n in names if "base" in table[n]]
        print("%-14s base exact %5.1f%%  AUC %.3f" % (name, 100.0 * sum(e for _, e in base) / len(base),
                                                     common.auc(base)))

    variants = sorted({v for t in per_set.values() for r in t.values() for v in r} - {"base"})

    def evaluate(order, threshold, bonus=0.0):
        rates, cost = [], []
        for name, table in per_set.items():
            hits, tried = 0, 0
            for readings in table.values():
                (c, ex, _, _), t, _, _ = choose(readings, order, threshold, bonus)
                hits += ex
                tried += t
            rates.append(hits / float(len(table)))
            cost.append(tried / float(len(table)))
        readings = sum(cost) / len(cost)
        mean = sum(rates) / len(rates)
        return mean - args.cost / 100.0 * (readings - 1), rates, readings

    thresholds = [0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.85, 0.9, 0.95]
    bonuses = [0.0, 0.5, 1.0, 2.0, 3.0, 5.0]
    best_order, best_t, best_b = [], 0.8, 0.0
    best_score = evaluate([], best_t)[0]
    print("\nvariants (mean exact over sets less %.2f points per extra reading; readings per picture):"
          % args.cost)
    print("  %-28s %.2f%%" % ("base only", 100 * best_score))
    if args.order:
        best_order = args.order.split(",")
        for t in [args.threshold] if args.threshold is not None else thresholds:
            for b in [args.bonus] if args.bonus is not None else bonuses:
                sc = evaluate(best_order, t, b)[0]
                if sc > best_score + 1e-9 or (t, b) == (thresholds[0], bonuses[0]) or \
                   (args.threshold is not None and args.bonus is not None):
                    best_score, best_t, best_b = sc, t, b
    while not args.order and len(best_order) < MAX_VARIANTS:
        cand = None
        for v in variants:
            if v in best_order:
                continue
            for t in thresholds:
                for b in ([best_b] if best_order else [0.0]):
                    s, _, c = evaluate(best_order + [v], t, b)
                    if cand is None or s > cand[0]:
                        cand = (s, v, t, c, b)
        # A variant must earn its reading: at least a tenth of a point.
        if cand is None or cand[0] < best_score + 0.001:
            break
        best_score, best_order, best_t = cand[0], best_order + [cand[1]], cand[2]
        # The agreement bonus and threshold again for the longer list.
        for t in thresholds:
            for b in bonuses:
                sc = evaluate(best_order, t, b)[0]
                if sc > best_score + 1e-9:
                    best_score, best_t, best_b = sc, t, b
        print("  + %-26s %.2f%%  threshold %.2f  agreement %.1f  %.2f readings"
              % (cand[1], 100 * best_score, best_t, best_b, evaluate(best_order, best_t, best_b)[2]))
    _, rates, cost = evaluate(best_order, best_t, best_b)
    print("chosen: %s, threshold %.2f, agreement %.1f, %.2f readings per picture"
          % (",".join(best_order) or "-", best_t, best_b, cost))
    for name, r in zip(per_set, rates):
        print("  %-14s %5.1f%%" % (name, 100 * r))
    print("\nvariants kept (development half):")
    for name, table in per_set.items():
        wins, reads = {}, 0
        for readings in table.values():
            _, t, _, v = choose(readings, best_order, best_t, best_b)
            wins[v] = wins.get(v, 0) + 1
            reads += t
        print("  %-14s %.2f readings  %s" % (name, reads / float(len(table)),
                                            ", ".join("%s %d" % kv for kv in sorted(wins.items(), key=lambda kv: -kv[1]))))

    # The reported confidence: the kept reading's and the first reading's
    # judged confidence, whether variants were read and how many readings
    # agree with the kept one, recalibrated on the kept readings of the
    # development half.
    kept_rows = []
    for name, table in per_set.items():
        for readings in table.values():
            first = readings.get("base", (0.0, False, None, 0.0))
            (_, ex, _, c), _, agreeing, _ = choose(readings, best_order, best_t, best_b)
            tried = 1.0 if best_order and first[0] < best_t else 0.0
            kept_rows.append((name, [logit(c), logit(first[3]), tried, float(min(MAX_AGREEING, agreeing))], ex))
    kept_count = {name: sum(1 for n, _, _ in kept_rows if n == name) for name in per_set}
    kept_mean = sum(kept_count.values()) / float(len(kept_count))
    r_bias, r_weights = fit(np.array([f for _, f, _ in kept_rows]), np.array([1.0 if e else 0.0 for _, _, e in kept_rows]),
                            np.array([(kept_mean / kept_count[n]) ** args.balance for n, _, _ in kept_rows]))
    print("\nreported confidence: bias %+.4f, kept %+.4f, first %+.4f, variants read %+.4f, agreeing %+.4f"
          % (r_bias, r_weights[0], r_weights[1], r_weights[2], r_weights[3]))

    def reported(f):
        return float(1 / (1 + np.exp(-(r_bias + np.dot(r_weights, f)))))

    for name in per_set:
        rows = [(reported(f), e) for n, f, e in kept_rows if n == name]
        print("  %-14s AUC of the reported confidence %.3f" % (name, common.auc(rows)))
    print("\ncalibration of the reported confidence (development half):")
    bins = [0, 0.2, 0.4, 0.6, 0.8, 0.9, 1.01]
    allb = [(reported(f), e) for _, f, e in kept_rows]
    for lo, hi in zip(bins, bins[1:]):
        sel = [e for c, e in allb if lo <= c < hi]
        if sel:
            print("  %.1f-%.1f  %5d readings  %5.1f%% exact" % (lo, min(hi, 1.0), len(sel), 100.0 * sum(sel) / len(sel)))

    if args.write:
        with open(os.path.join(REPO, "src", "recognition", "ConfidenceWeights.h"), "w") as fh:
            fh.write("/*\n * ConfidenceWeights.h — written by tools/fit_confidence.py; do not edit.\n")
            fh.write(" * Fitted on %d readings of the development half of %s (seed %d%s%s).\n */\n"
                     % (len(y), ", ".join(sets), args.seed, ", sets weighed by power %g" % args.balance
                        if args.balance else "", ", the choice kept" if args.keep_choice else ""))
            fh.write("#ifndef ZELKA_RECOGNITION_CONFIDENCE_WEIGHTS_H\n#define ZELKA_RECOGNITION_CONFIDENCE_WEIGHTS_H\n\n")
            fh.write("namespace zelka\n{\n")
            def model(comment, name, b, ws):
                fh.write(comment)
                fh.write("   const double %s_BIAS = %.6g;\n" % (name, b))
                fh.write("   const double %s_WEIGHTS[] = {\n" % name)
                for n, w in zip(feature_names, ws):
                    fh.write("      %.6g, // %s\n" % (w, n))
                fh.write("   };\n")
            model("   // The model that chooses among the readings of a picture.\n", "CONFIDENCE", choice_bias,
                  choice_weights)
            model("   // The model that judges the kept reading, of which the reported\n"
                  "   // confidence is made.\n", "JUDGED", bias, weights)
            fh.write("   // The reported confidence: bias, then the log-odds of the kept reading's\n")
            fh.write("   // confidence, of the first reading's, whether variants were read, and how\n")
            fh.write("   // many other readings (up to %d) state the same structure.\n" % MAX_AGREEING)
            fh.write("   const double REPORTED_BIAS = %.6g;\n" % r_bias)
            fh.write("   const double REPORTED_WEIGHTS[] = {%s};\n}\n\n#endif\n"
                     % ", ".join("%.6g" % w for w in r_weights))
        with open(os.path.join(REPO, "src", "api", "StandardVariants.h"), "w") as fh:
            fh.write("/*\n * StandardVariants.h — written by tools/fit_confidence.py; do not edit.\n")
            fh.write(" * The variants the standard profile reads while the best confidence is\n")
            fh.write(" * below the threshold, in order, as chosen on the development half.\n */\n")
            fh.write("#ifndef ZELKA_API_STANDARD_VARIANTS_H\n#define ZELKA_API_STANDARD_VARIANTS_H\n\n")
            fh.write("namespace zelka\n{\n")
            fh.write("   const char* const STANDARD_VARIANTS[] = {%s};\n"
                     % ", ".join(['"%s"' % v for v in best_order] + ["nullptr"]))
            fh.write("   const double STANDARD_CONFIDENT_ENOUGH = %.2f;\n" % best_t)
            fh.write("   // Log-odds added to a reading per other reading (up to %d) that states\n" % MAX_AGREEING)
            fh.write("   // the same structure, when the kept one is chosen.\n")
            fh.write("   const double STANDARD_AGREEMENT_BONUS = %.2f;\n" % best_b)
            fh.write("   const int STANDARD_MAX_AGREEING = %d;\n}\n\n#endif\n" % MAX_AGREEING)
        print("\nwrote src/recognition/ConfidenceWeights.h and src/api/StandardVariants.h")


if __name__ == "__main__":
    main()
