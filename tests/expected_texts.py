"""The tool's three messages, written out with their real characters, for the end-to-end cases."""

USAGE = "使い方\ntonmar ボリューム値\n\tボリューム値は0～1.0の範囲で指定します。\n"


def report(level):
    """The report line with a printed level, such as "0.200000"."""
    return f"現在のマスターボリュームの値(0～1.0) {level}\n"


def confirmation(previous, requested):
    """The confirmation line with the previous and the requested level as printed."""
    return f"マスターボリューム {previous}→{requested}\n"
