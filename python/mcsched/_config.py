"""Experiment configs given as dicts, written as the TOML text the config reader takes."""

import json
import math


def _value(v, key):
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, int):
        return str(v)
    if isinstance(v, float):
        if math.isnan(v):
            return "nan"
        if math.isinf(v):
            return "inf" if v > 0 else "-inf"
        return repr(v)
    if isinstance(v, str):
        return json.dumps(v)
    if isinstance(v, (list, tuple)):
        return "[" + ", ".join(_value(x, key) for x in v) + "]"
    raise TypeError(f"config key {key!r}: a value is a number, a string or a list of them, not {type(v).__name__}")


def _key(k):
    if not isinstance(k, str):
        raise TypeError(f"config keys are strings, not {type(k).__name__}")
    return k if k and all(c.isalnum() or c in "_-" for c in k) else json.dumps(k)


def to_toml(config):
    """The TOML text of a config dict: plain keys first, then each dict of the list under 'shape' as a [[shape]] table."""
    lines = []
    tables = []
    for k, v in config.items():
        if isinstance(v, (list, tuple)) and v and all(isinstance(x, dict) for x in v):
            tables.append((k, v))
        elif isinstance(v, dict):
            tables.append((k, [v]))
        else:
            lines.append(f"{_key(k)} = {_value(v, k)}")
    for k, items in tables:
        for item in items:
            lines.append(f"[[{_key(k)}]]")
            lines.extend(f"{_key(ik)} = {_value(iv, ik)}" for ik, iv in item.items())
    return "\n".join(lines) + "\n"
