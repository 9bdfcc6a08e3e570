"""What the program writes, as its users see it: the checks through the
executable take their expected texts from here, written apart from the C++
code so that they stay independent of it."""

BANNER = (b"Program of percentile \nBy Miss Velmora Quintaraph\n"
          b"Class 6/1 No.15 ID61837\nRendalvoru school\n")
R_PROMPT = b"input r = "
N_PROMPT = b"input n = "
EXIT_QUESTION = b"\nAre you Exit Program  (y or n) : "
BAD, BEST = b"Bad", b"TheBest"


def pass_result(printed, verdict):
    """What a pass writes after the entries: Pr with two decimals (bytes or
    str), the verdict and the exit question."""
    if isinstance(printed, str):
        printed = printed.encode()
    return (b"\noutput Pr is " + printed + b"\nResult of Percentile Analysis\n" + verdict +
            EXIT_QUESTION)


def full_pass(printed, verdict):
    """One pass, its entries coming from a pipe or a file (no echo)."""
    return R_PROMPT + N_PROMPT + pass_result(printed, verdict)


def passes(*rows):
    """(printed, verdict) pairs, a pass each."""
    return b"".join(full_pass(printed, verdict) for printed, verdict in rows)


# Where the input ran out: the prompt that was waiting, then one line break.
EOF_AT_R = R_PROMPT + b"\n"
EOF_AT_N = R_PROMPT + N_PROMPT + b"\n"
EOF_AT_ANSWER = b"\n"


def with_crlf(text):
    """The same output as the Windows program writes it in text mode."""
    return text.replace(b"\n", b"\r\n")


def write_failure(reason):
    return b"percentile: cannot write to standard output: " + reason.encode() + b"\n"


def read_failure(reason):
    return b"percentile: cannot read standard input: " + reason.encode() + b"\n"
