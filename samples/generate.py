#!/usr/bin/env python3
"""Generates the respondent table of the demo study (samples/demo/respondents.csv).

The study: 600 respondents of a fruit-juice survey, three survey variables, a demographic
weight and the part-worth utilities of six attributes. Utilities come from a three-segment
model (price-driven shoppers, quality seekers, health-minded buyers) with individual noise,
zero-centred within every attribute as hierarchical Bayes estimates are. The seed is fixed, so
running the script again gives the same file; the file is committed and the build only reads it.

Run from the repository root:  python3 samples/generate.py
"""

import csv
import os
import random

SEED = 2026
RESPONDENTS = 600
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "demo", "respondents.csv")

BRANDS = ["ZLOTY", "HORT", "VITA", "BABEL", "NORD"]
FLAVOURS = ["APPLE", "ORANGE", "MULTI", "CHERRY"]
PACKS = ["CARTON", "PET", "GLASS"]
SUGAR = ["NOSUGAR", "SUGAR"]
PROCESS = ["NFC", "CONC"]
PRICES = [("P349", 3.49), ("P499", 4.99), ("P649", 6.49), ("P799", 7.99)]

# Population shares of the regions and age groups (the demographic weight restores them).
REGION_POP = {1: 0.20, 2: 0.25, 3: 0.22, 4: 0.15, 5: 0.18}
AGE_POP = {1: 0.20, 2: 0.28, 3: 0.26, 4: 0.26}
# The sample over-represents the young and the centre, as online panels do.
REGION_SAMPLE = {1: 0.17, 2: 0.31, 3: 0.21, 4: 0.12, 5: 0.19}
AGE_SAMPLE = {1: 0.30, 2: 0.33, 3: 0.22, 4: 0.15}

# Segment means: brand, flavour, pack, sugar, processing part-worths and the price slope
# (utility per zloty). Each vector is zero-centred below.
SEGMENTS = {
    "price": {
        "brand": [0.35, -0.55, 0.05, 0.60, -0.45],
        "flavour": [0.30, 0.20, 0.10, -0.60],
        "pack": [0.20, 0.55, -0.75],
        "sugar": [-0.10, 0.10],
        "process": [-0.15, 0.15],
        "slope": -1.05,
    },
    "quality": {
        "brand": [0.25, 0.70, 0.10, -0.75, 0.30],
        "flavour": [0.10, 0.25, -0.35, 0.00],
        "pack": [0.10, -0.55, 0.45],
        "sugar": [0.30, -0.30],
        "process": [0.55, -0.55],
        "slope": -0.40,
    },
    "health": {
        "brand": [0.20, 0.30, 0.15, -0.50, 0.25],
        "flavour": [0.25, 0.05, 0.20, -0.50],
        "pack": [0.15, -0.20, 0.05],
        "sugar": [0.90, -0.90],
        "process": [0.40, -0.40],
        "slope": -0.60,
    },
}


def pick(rng, shares):
    x = rng.random()
    total = 0.0
    for key, share in shares.items():
        total += share
        if x < total:
            return key
    return list(shares)[-1]


def centred(values):
    mean = sum(values) / len(values)
    return [v - mean for v in values]


def segment_of(rng, age, freq):
    # Older and less frequent buyers lean to price; frequent buyers to quality; the middle-aged
    # to health.
    p_price = 0.25 + 0.08 * (age - 1) + (0.08 if freq == 3 else 0.0)
    p_health = 0.20 + (0.10 if age in (2, 3) else 0.0)
    x = rng.random()
    if x < p_price:
        return "price"
    if x < p_price + p_health:
        return "health"
    return "quality"


def utilities(rng, seg):
    m = SEGMENTS[seg]
    scale = rng.uniform(0.8, 1.25)  # individual scale (how decided the respondent is)
    out = []
    for key, sd in (("brand", 0.45), ("flavour", 0.40), ("pack", 0.35), ("sugar", 0.30), ("process", 0.30)):
        out.append(centred([scale * (v + rng.gauss(0.0, sd)) for v in m[key]]))
    slope = m["slope"] * rng.uniform(0.6, 1.4)
    mean_price = sum(p for _, p in PRICES) / len(PRICES)
    price = [scale * (slope * (p - mean_price) + rng.gauss(0.0, 0.12)) for _, p in PRICES]
    out.append(centred(price))
    return out


def main():
    rng = random.Random(SEED)
    rows = []
    for i in range(RESPONDENTS):
        region = pick(rng, REGION_SAMPLE)
        age = pick(rng, AGE_SAMPLE)
        freq = pick(rng, {1: 0.30, 2: 0.42, 3: 0.28})
        seg = segment_of(rng, age, freq)
        if rng.random() < 0.02:
            freq = None  # no answer
        rows.append({"region": region, "age": age, "freq": freq, "utils": utilities(rng, seg)})

    # Demographic weight: population share / sample share per region and per age group, scaled so
    # that the weights sum to the number of respondents.
    n = len(rows)
    reg_count = {k: sum(1 for r in rows if r["region"] == k) for k in REGION_POP}
    age_count = {k: sum(1 for r in rows if r["age"] == k) for k in AGE_POP}
    raw = [REGION_POP[r["region"]] / (reg_count[r["region"]] / n) * AGE_POP[r["age"]] / (age_count[r["age"]] / n)
           for r in rows]
    factor = n / sum(raw)

    header = ["resp_id", "region", "age", "freq", "weight"]
    for attr, levels in (("BRAND", BRANDS), ("FLAVOUR", FLAVOURS), ("PACK", PACKS), ("SUGAR", SUGAR),
                         ("PROCESS", PROCESS), ("PRICE", [p for p, _ in PRICES])):
        header += [attr + "." + lvl for lvl in levels]

    with open(OUT, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(header)
        for i, r in enumerate(rows):
            line = [str(1001 + i), str(r["region"]), str(r["age"]), "" if r["freq"] is None else str(r["freq"]),
                    "%.4f" % (raw[i] * factor)]
            for attr_utils in r["utils"]:
                line += ["%.4f" % u for u in attr_utils]
            w.writerow(line)


if __name__ == "__main__":
    main()
