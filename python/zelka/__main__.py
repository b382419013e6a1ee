"""python3 -m zelka COMMAND: the package's commands.

    python3 -m zelka batch -O OUT --local 4 images/    many pictures on a Dask cluster
"""
import sys

USAGE = "usage: python3 -m zelka batch [options] INPUT...  (python3 -m zelka batch --help)\n"


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if not argv or argv[0] in ("-h", "--help"):
        sys.stdout.write(USAGE) if argv else sys.stderr.write(USAGE)
        return 0 if argv else 2
    command, rest = argv[0], argv[1:]
    if command == "batch":
        from . import batch

        return batch.main(rest)
    sys.stderr.write("python3 -m zelka: unknown command '%s'\n%s" % (command, USAGE))
    return 2


if __name__ == "__main__":
    sys.exit(main())
