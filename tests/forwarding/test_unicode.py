"""Forwarding command lines whatever their characters, with real processes.

A command line whose every character fits the ANSI code page (1252 under
the tests' C.UTF-8 locale) travels as ANSI bytes under the item
COMMAND_LINE, as it always did; any other goes as UTF-16 under the item
COMMAND_LINE_UTF16, and only to an instance whose answer to a request of
that item says it takes that form. The instance name keeps its ANSI bytes
when the executable's name fits the code page, and is the exact name
otherwise.
"""

import os
import struct
import sys
import time
import unittest

from forwarding import MSG_NOT_TAKEN, STATUS_NOT_FORWARDED, Case, Process, calls
from test_forwarding import ColdStartCase, LoadCase
from winetest import touch, win

# Latin that fits code page 1252, Greek and Japanese that do not, a
# character outside the Basic Multilingual Plane and a combining sequence.
OUTSIDE = ["Zoë", "日本", "Ωμέγα", "\U0001F600", "e\u0301"]


def utf16_text(lines):
    """The UTF-16 form of a forwarded text: each line and a line feed, then
    a NUL, in little-endian units."""
    return ("".join(line + "\n" for line in lines) + "\0").encode("utf-16-le")


def reply(process_id, form=1):
    """A reply to a request of COMMAND_LINE_UTF16, as hex."""
    return struct.pack("<II", process_id, form).hex()


def acknowledged(answer):
    """Whether the raw client's answer to a poke is an acknowledgement:
    Wine's DDE library reports a poke that was not processed as a
    transaction that succeeded with the flags clear ("ack 0000")."""
    return answer.startswith("ack ") and int(answer.split(" ")[1], 16) & 0x8000 != 0


class Utf16TextTest(Case):
    def test_lines_outside_the_code_page_reach_main_exactly(self):
        exe = self.executable("fwd_connect", "fwd_utf16")
        first = self.start_first(exe, ["own", "日本"])
        self.wait_for_service(exe, first)
        cases = [
            (OUTSIDE, OUTSIDE),
            (["日本", "", "x"], ["日本", "", "x"]),
            (["two\n日本"], ["two", "日本"]),
            # Each fits: the ANSI form, read back as ever.
            (["café", "Grüße €"], ["café", "Grüße €"]),
        ]
        for index, (args, expected) in enumerate(cases):
            with self.subTest(args=args):
                self.forward(exe, args)
                found = self.wait_for_calls(first, index + 2)
                self.assertEqual((found[-1].role, found[-1].arguments), ("attached", expected))
        log = self.finish_first(first)
        self.assertEqual([c.arguments for c in calls(log)],
                         [["own", "日本"]] + [expected for _, expected in cases])
        self.assertEqual((first.stdout(), first.stderr()), (b"", b""))

    def test_server_runs_only_whole_utf16_texts_and_refuses_the_rest(self):
        exe = self.executable("fwd_connect", "fwd_utf16raw")
        first = self.start_first(exe)
        self.wait_for_service(exe, first)
        service = self.service(exe)
        pid = self.wait_for_calls(first, 1)[0].pid
        self.assertEqual(self.ddeclient(service, "request", "COMMAND_LINE_UTF16"),
                         (0, "data 8 " + reply(pid)))

        # Unlike a malformed ANSI text, none of these is acknowledged: its
        # sender learns that it did not run.
        refused = [
            b"",
            b"\0\0",
            utf16_text(["prog", "a"])[:-1],            # an odd number of bytes
            "prog\nno-nul\n".encode("utf-16-le"),
            "no line feed\0".encode("utf-16-le"),
            "prog\0\nafter-nul\n\0".encode("utf-16-le"),
        ]
        for data in refused:
            with self.subTest(data=data):
                status, answer = self.ddeclient(service, "poke", "COMMAND_LINE_UTF16",
                                                data.hex() or "-")
                self.assertEqual(status, 0)
                self.assertFalse(acknowledged(answer), answer)

        self.assertEqual(self.ddeclient(service, "poke", "COMMAND_LINE_UTF16",
                                        utf16_text(["prog", "Ω", "\U0001F600"]).hex()),
                         (0, "ack 8000"))
        self.wait_for_calls(first, 2)
        # A whole UTF-16 text that reaches the ANSI item, as Wine's DDE
        # library under load hands some over with their item and format
        # lost, runs as the UTF-16 text it is rather than being dropped.
        self.assertEqual(self.ddeclient(service, "poke", "COMMAND_LINE",
                                        utf16_text(["prog", "Ωansi"]).hex()),
                         (0, "ack 8000"))
        self.wait_for_calls(first, 3)
        log = self.finish_first(first)
        self.assertEqual([c.arguments for c in calls(log)],
                         [[], ["Ω", "\U0001F600"], ["Ωansi"]])


class Utf16ClientTest(Case):
    """The raw DDE peer stands in for a first instance and records what a
    second instance sends it."""

    def serve(self, exe, answer, record, *mode):
        server = Process(self, self.ddeclient_exe,
                         [self.service(exe), "serve", answer, win(record)] + list(mode))
        self.wait_for_service(exe, server)
        return server

    def transactions(self, record):
        """(kind, item, data) of each recorded transaction."""
        with open(record) as f:
            found = []
            for line in f.read().splitlines():
                kind, item, *data = line.split(" ")
                found.append((kind, item, bytes.fromhex(data[0]) if data else None))
            return found

    def assertItem(self, item, expected):
        # The start holds the item's name: it never arrives lost.
        self.assertEqual(item, expected)

    def test_line_that_fits_the_code_page_keeps_its_bytes(self):
        exe = self.executable("fwd_connect", "fwd_bytes")
        record = os.path.join(self.folder, "bytes.txt")
        server = self.serve(exe, "20000000", record)
        self.forward(exe, ["café", "Grüße €"])
        self.assertEqual(server.wait(), 0, "no poke arrived")
        (request, item, _), (poke, poked_item, data) = self.transactions(record)
        self.assertEqual((request, item, poke), ("request", "COMMAND_LINE", "poke"))
        self.assertItem(poked_item, "COMMAND_LINE")
        self.assertEqual(data, "".join(line + "\n" for line in [win(exe), "café", "Grüße €"])
                         .encode("cp1252") + b"\0")

    def test_line_outside_goes_as_utf16_to_an_instance_that_takes_it(self):
        exe = self.executable("fwd_connect", "fwd_wide")
        record = os.path.join(self.folder, "wide.txt")
        server = self.serve(exe, reply(0x20), record)
        self.forward(exe, OUTSIDE)
        self.assertEqual(server.wait(), 0, "no poke arrived")
        (request, item, _), (poke, poked_item, data) = self.transactions(record)
        self.assertEqual((request, poke), ("request", "poke"))
        self.assertItem(item, "COMMAND_LINE_UTF16")
        self.assertItem(poked_item, "COMMAND_LINE_UTF16")
        self.assertEqual(data, utf16_text([win(exe)] + OUTSIDE))

    def test_instance_that_does_not_take_utf16_is_sent_nothing_and_the_start_says_so(self):
        exe = self.executable("fwd_connect", "fwd_earlier")
        cases = [
            # An earlier version refuses the request of the other item.
            ("refused", "20000000", ["earlier"]),
            # ... or, when Wine's DDE library lost the item, answers with its
            # process id.
            ("process id", "20000000", []),
            ("another form", reply(0x20, 2), []),
        ]
        for number, (how, answer, mode) in enumerate(cases):
            with self.subTest(how):
                record = os.path.join(self.folder, "earlier%d.txt" % number)
                server = self.serve(exe, answer, record, *mode)
                second = Process(self, exe, OUTSIDE)
                self.assertEqual((second.wait(), second.stdout(), second.stderr()),
                                 (STATUS_NOT_FORWARDED, b"", MSG_NOT_TAKEN))
                self.assertEqual(second.log().entries, [], "a second start ran the VM")
                transactions = self.transactions(record)
                self.assertEqual([kind for kind, _, _ in transactions], ["request"])
                self.assertItem(transactions[0][1], "COMMAND_LINE_UTF16")
                self.assertTrue(server.running())
                server.kill()


class InstanceNameTest(Case):
    def test_name_that_fits_the_code_page_is_met_by_its_ansi_bytes(self):
        exe = self.executable("fwd_connect", "fwd_café")
        # The raw peer is a narrow program: it names the mutex and the
        # service with the name's ANSI bytes, as earlier versions did.
        record = os.path.join(self.folder, "narrow.txt")
        server = Process(self, self.ddeclient_exe,
                         [self.service(exe), "serve", "20000000", win(record)])
        self.wait_for_service(exe, server)
        self.forward(exe, ["to the peer"])
        self.assertEqual(server.wait(), 0, "no poke arrived")
        with open(record) as f:
            self.assertEqual(f.read().splitlines()[-1].split(" ")[0], "poke")

        # A launcher first instance is reached by the narrow probe too.
        first = self.start_first(exe, ["own"])
        self.wait_for_service(exe, first)
        self.forward(exe, ["to the launcher"])
        self.wait_for_calls(first, 2)
        log = self.finish_first(first)
        self.assertEqual([c.arguments for c in calls(log)], [["own"], ["to the launcher"]])

    def test_names_that_differ_only_outside_the_code_page_are_two_instances(self):
        # In code page 1252 both names are "fwd_??.exe".
        japan = self.executable("fwd_connect", "fwd_日本")
        china = self.executable("fwd_connect", "fwd_中国")
        first = self.start_first(japan, ["own"])
        self.wait_for_calls(first, 1)
        other = self.start_first(china, ["other"])
        self.assertEqual([(c.role, c.arguments) for c in self.wait_for_calls(other, 1)],
                         [("creator", ["other"])])
        # Each is reached by a later start of itself, under its exact name.
        self.forward(japan, ["to japan", "日本"])
        self.forward(china, ["to china"])
        self.wait_for_calls(first, 2)
        self.wait_for_calls(other, 2)
        expected = {first: [("creator", ["own"]), ("attached", ["to japan", "日本"])],
                    other: [("creator", ["other"]), ("attached", ["to china"])]}
        for process, made in expected.items():
            log = self.finish_first(process)
            self.assertEqual([(c.role, c.arguments) for c in calls(log)], made)

    def test_single_meets_a_start_of_itself_by_a_name_outside_the_code_page(self):
        japan = self.executable("fwd_single", "single_日本")
        china = self.executable("fwd_single", "single_中国")
        first = self.start_first(japan, ["own"])
        self.wait_for_calls(first, 1)
        self.assertSecondEnded(Process(self, japan, ["again"]))
        other = self.start_first(china, ["other"])
        self.assertEqual([c.arguments for c in self.wait_for_calls(other, 1)], [["other"]])
        for process, own in ((first, ["own"]), (other, ["other"])):
            log = self.finish_first(process)
            self.assertEqual([(c.role, c.arguments) for c in calls(log)], [("creator", own)])


def mixed_names(number, starts):
    """The first arguments of one round of starts: every other one outside
    the code page, so that both forms travel at once."""
    return ["r%d-%02d" % (number, i) + ("-日本\U0001F600" if i % 2 else "")
            for i in range(starts)]


class Utf16LoadTest(LoadCase):
    # An executable named in the code page (ANSI DDE instances) and one
    # named outside it (Unicode ones).
    def test_both_forms_at_once_run_exactly_once_by_a_name_in_the_code_page(self):
        self.run_mixed_rounds("fwd_wload")

    def test_both_forms_at_once_run_exactly_once_by_a_name_outside_it(self):
        self.run_mixed_rounds("fwd_Ωload")

    def run_mixed_rounds(self, name):
        exe = self.executable("fwd_connect", name)
        self.run_rounds(exe, self.start_first(exe),
                        lambda number: mixed_names(number, self.STARTS), "Ω")


class Utf16StormTest(ColdStartCase):
    STARTS = 12
    ROUNDS = 3

    def test_starts_at_once_with_no_instance_run_every_line_once_in_both_forms(self):
        exe = self.executable("fwd_connect", "fwd_Ωstorm")
        for number in range(self.ROUNDS):
            release = os.path.join(self.folder, "release%d" % number)
            self.addCleanup(touch, release)
            env = {"FAKEJVM_MAIN_WAIT_FILE": win(release)}
            names = mixed_names(number, self.STARTS)
            began = time.monotonic()
            first_of_round = len(self.processes)
            starts = [Process(self, exe, [name], env) for name in names]
            instance, own, ended, crashed = self.settle(exe, names, starts, env, began)
            run, lost = self.assertEachRanOnce(instance, own, [n for n in names if n != own])
            vms = sum(1 for p in self.processes[first_of_round:] if p.log().created())
            touch(release)
            self.finish_first(instance)
            print("utf-16 storm round %d: %d starts, %d VM, %d run, %d lost, %d ended by"
                  " Wine before sending (made again), slowest start %.1f s"
                  % (number + 1, self.STARTS, vms, run + 1, len(lost), len(crashed),
                     max(ended.values())), file=sys.stderr)
            self.assertEqual(vms, 1)


if __name__ == "__main__":
    unittest.main()
