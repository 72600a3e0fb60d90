"""Reads a JUnit XML report as CI systems read it, with junitparser, and prints what it
found as one JSON object: the root's totals, and each suite's totals, cases and output."""
import json
import sys
import xml.etree.ElementTree as ElementTree

from junitparser import JUnitXml


def totals(node):
    return {"tests": node.tests, "failures": node.failures, "errors": node.errors,
            "skipped": node.skipped, "time": node.time}


def case_of(case):
    results = [{"kind": type(result).__name__.lower(), "message": result.message} for result in case.result]
    return {"name": case.name, "time": case.time, "results": results, "output": case.system_out}


def main(path):
    report = JUnitXml.fromfile(path)
    # junitparser reads a suite's own output only where a case has it: the rest by hand.
    outputs = [suite.findtext("system-out") for suite in ElementTree.parse(path).getroot().iter("testsuite")]
    suites = []
    for suite, output in zip(report, outputs):
        suites.append(dict(totals(suite), name=suite.name, cases=[case_of(case) for case in suite], output=output))
    print(json.dumps({"root": totals(report), "suites": suites}))


if __name__ == "__main__":
    main(sys.argv[1])
