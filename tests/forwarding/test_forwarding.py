"""Single instance and command-line forwarding, with real processes.

Each case starts a first instance of a flag variant, whose main (the
stand-in VM's) waits until the case releases it, then later starts or a
raw DDE client against it, and reads the first instance's stand-in log:
which thread called main, with which arguments. The cold-start cases
start several launchers at once with no instance serving yet, or a holder
of the instance mutex that ends (or never serves) before they deliver.
"""

import collections
import os
import struct
import sys
import time
import unittest

from forwarding import (MSG_NOT_FORWARDED, PATIENCE, SERVICE_WAIT, STATUS_NOT_FORWARDED, Case,
                        Process, calls)
from winetest import MSG_VM, described, touch, win


class SingleTest(Case):
    def test_second_start_ends_quietly_and_the_first_goes_on(self):
        exe = self.executable("fwd_single", "fwd_single_a")
        first = self.start_first(exe, ["own"])
        # main runs: the mutex was made before the VM.
        self.wait_for_calls(first, 1)
        second = Process(self, exe, ["a", "b"])
        self.assertSecondEnded(second)
        self.assertTrue(first.running())
        log = self.finish_first(first)
        self.assertEqual([(c.role, c.arguments) for c in calls(log)], [("creator", ["own"])])
        self.assertEqual((first.stdout(), first.stderr()), (b"", b""))

    def test_mutex_marks_only_a_running_instance(self):
        exe = self.executable("fwd_single", "fwd_single_b")
        first = self.start_first(exe, ["one"])
        self.wait_for_calls(first, 1)
        self.finish_first(first)
        # The first has ended: the next start is a first instance again.
        again = self.start_first(exe, ["two"])
        log = self.finish_first(again)
        self.assertEqual([(c.role, c.arguments) for c in calls(log)], [("creator", ["two"])])


class ArgumentsTest(Case):
    def test_forwarded_arguments_reach_main_on_an_attached_thread(self):
        exe = self.executable("fwd_connect", "fwd_args")
        first = self.start_first(exe, ["own"])
        self.wait_for_service(exe, first)
        cases = [
            (["a", "b"], ["a", "b"]),
            ([], []),
            (["x", "", "y"], ["x", "", "y"]),
            (["", ""], ["", ""]),
            (["one\ntwo"], ["one", "two"]),
            (["with space", "caf\u00e9"], ["with space", "caf\u00e9"]),
        ]
        for index, (args, expected) in enumerate(cases):
            with self.subTest(args=args):
                self.forward(exe, args)
                found = self.wait_for_calls(first, index + 2)
                self.assertEqual((found[-1].role, found[-1].arguments), ("attached", expected))
        log = self.finish_first(first)
        found = calls(log)
        self.assertEqual(len(found), 1 + len(cases))
        own = found[0]
        self.assertEqual((own.role, own.arguments), ("creator", ["own"]))
        for call in found[1:]:
            self.assertEqual(call.pid, own.pid)
            self.assertNotEqual(call.tid, own.tid)
        self.assertEqual(log.keys().count("AttachCurrentThread"), len(cases))

    def test_hundreds_of_arguments_in_the_own_call_and_a_forwarded_one(self):
        exe = self.executable("fwd_connect", "fwd_many")
        own = ["own%03d" % i for i in range(300)]
        sent = ["sent%03d" % i for i in range(300)]
        first = self.start_first(exe, own)
        self.wait_for_service(exe, first)
        self.forward(exe, sent)
        self.wait_for_calls(first, 2)
        log = self.finish_first(first)
        self.assertEqual([c.arguments for c in calls(log)], [own, sent])
        # Each argument's reference is given back once stored: no thread
        # held more local references than the VM allows without asking.
        self.assertEqual(log.values("local-refs-beyond-capacity"), [])
        self.assertEqual((first.stdout(), first.stderr()), (b"", b""))

    def test_program_name_is_never_passed(self):
        exe = self.executable("fwd_connect", "fwd_name")
        first = self.start_first(exe)
        self.wait_for_service(exe, first)
        # Started by its full Windows path, then by its bare file name.
        self.forward(exe, ["by-path"])
        self.wait_for_calls(first, 2)
        self.forward(exe, ["by-name"], program="fwd_name.exe")
        self.wait_for_calls(first, 3)
        log = self.finish_first(first)
        self.assertEqual([c.arguments for c in calls(log)[1:]], [["by-path"], ["by-name"]])


class EarlyTextTest(Case):
    def test_start_made_while_the_vm_is_created_waits_and_its_text_runs_once(self):
        exe = self.executable("fwd_connect", "fwd_early")
        # A slow VM creation keeps the first instance from serving for
        # seconds: it serves only once its launch is published.
        first = self.start_first(exe, env={"FAKEJVM_CREATE_DELAY_MS": "4000"})
        self.wait_until(lambda: "GetDefaultJavaVMInitArgs" in first.log().keys(),
                        "the first instance to create its VM")
        self.forward(exe, ["early", "text"])
        # The second was acknowledged, so main had been published by then.
        published = ("GetStaticMethodID", b"MainClass.main([Ljava/lang/String;)V")
        self.assertIn(published, first.log().entries)
        self.wait_for_calls(first, 2)
        log = self.finish_first(first)
        # Both calls may start at once once the launch is published.
        self.assertEqual(sorted((c.role, c.arguments) for c in calls(log)),
                         [("attached", ["early", "text"]), ("creator", [])])
        forwarded = [i for i, (key, value) in enumerate(log.entries)
                     if key == "main-thread" and value.startswith(b"attached")]
        self.assertEqual(len(forwarded), 1)
        self.assertGreater(forwarded[0], log.entries.index(published))


class ForwardedMainTest(Case):
    def test_throwing_main_is_described_and_later_texts_still_run(self):
        exe = self.executable("fwd_connect", "fwd_throw")
        first = self.start_first(exe, env={"FAKEJVM_MAIN_THROW_ARG": "boom"})
        self.wait_for_service(exe, first)
        self.forward(exe, ["boom", "x"])
        # The throwing call's thread detaches and ends.
        self.wait_until(lambda: first.log().keys().count("DetachCurrentThread") == 1,
                        "the throwing call's thread to detach")
        self.assertEqual(first.stderr(),
                         described("java.lang.IllegalStateException: fakejvm: main threw"))
        self.forward(exe, ["after"])
        self.wait_for_calls(first, 3)
        log = self.finish_first(first)
        self.assertEqual([(c.role, c.arguments) for c in calls(log)],
                         [("creator", []), ("attached", ["boom", "x"]), ("attached", ["after"])])
        self.assertEqual(log.keys().count("DetachCurrentThread"), 2)
        # Described once, on the first instance's standard error.
        self.assertEqual(first.stderr(),
                         described("java.lang.IllegalStateException: fakejvm: main threw"))

    def test_array_that_cannot_be_filled_is_described_and_main_is_not_called(self):
        exe = self.executable("fwd_connect", "fwd_store")
        # The first instance's own call has no arguments to store.
        first = self.start_first(exe, env={"FAKEJVM_FAIL": "SetObjectArrayElement"})
        self.wait_for_service(exe, first)
        self.forward(exe, ["a", "b"])

        def detached():
            # The stand-in ends the process on a JNI call made while the
            # exception is pending (after storing "a", converting "b").
            self.assertTrue(first.running(), first.stderr())
            return first.log().keys().count("DetachCurrentThread") == 1
        self.wait_until(detached, "the forwarded thread to detach")
        self.assertEqual(first.stderr(),
                         described("java.lang.ArrayStoreException: fakejvm: element refused"))
        log = self.finish_first(first)
        self.assertEqual([(c.role, c.arguments) for c in calls(log)], [("creator", [])])

    def test_second_does_not_wait_for_main_and_the_vm_waits_for_the_call(self):
        exe = self.executable("fwd_connect", "fwd_slow")
        first = self.start_first(exe, env={"FAKEJVM_MAIN_SLOW_ARG": "slow",
                                           "FAKEJVM_MAIN_SLOW_MS": "4000"})
        self.wait_for_service(exe, first)
        self.forward(exe, ["slow"])
        call = self.wait_for_calls(first, 2)[1]
        # The second has ended while the forwarded main still runs.
        self.assertNotIn(("main-return", b"%d" % call.tid), first.log().entries)
        # The first's own main returns now; destroying the VM waits for the
        # forwarded call, which returns and detaches first.
        log = self.finish_first(first)
        keys = log.keys()
        order = [keys.index("DestroyJavaVM"),
                 log.entries.index(("main-return", b"%d" % call.tid)),
                 keys.index("DetachCurrentThread"),
                 keys.index("DestroyJavaVM-done")]
        self.assertEqual(order, sorted(order), log.entries)


class RawClientTest(Case):
    def test_server_answers_only_command_line_and_runs_only_whole_texts(self):
        exe = self.executable("fwd_connect", "fwd_raw")
        first = self.start_first(exe)
        self.wait_for_service(exe, first)
        service = self.service(exe)
        pid = self.wait_for_calls(first, 1)[0].pid

        self.assertEqual(self.ddeclient(service, "connect", "OTHER"), (0, "refused"))
        self.assertEqual(self.ddeclient(service, "connect", "COMMAND_LINE"), (0, "connected"))
        self.assertEqual(self.ddeclient(service, "request", "OTHER"), (0, "nodata"))
        self.assertEqual(self.ddeclient(service, "request", "COMMAND_LINE"),
                         (0, "data 4 " + struct.pack("<I", pid).hex()))

        # Each of these is acknowledged and runs nothing.
        refused = [
            ("OTHER", b"prog\nother-item\n\0"),
            ("COMMAND_LINE", b"prog\nno-nul\n"),
            ("COMMAND_LINE", b"no line feed\0"),
            ("COMMAND_LINE", b"\0"),
            ("COMMAND_LINE", b"prog\0\nafter-nul\n\0"),
            ("COMMAND_LINE", b""),
        ]
        for item, data in refused:
            with self.subTest(item=item, data=data):
                self.assertEqual(self.ddeclient(service, "poke", item, data.hex() or "-"),
                                 (0, "ack 8000"))

        # Whole texts still run; text after the last line feed is no line.
        for data in (b"prog\nraw\n\0", b"prog\nraw2\ntail\0"):
            self.assertEqual(self.ddeclient(service, "poke", "COMMAND_LINE", data.hex()),
                             (0, "ack 8000"))
        self.wait_for_calls(first, 3)
        self.assertTrue(first.running())
        log = self.finish_first(first)
        self.assertEqual([c.arguments for c in calls(log)], [[], ["raw"], ["raw2"]])


class ClientSideTest(Case):
    """The raw DDE peer stands in for a first instance and records what a
    second instance sends it."""

    def serve(self, exe, reply, record, *mode):
        server = Process(self, self.ddeclient_exe,
                         [self.service(exe), "serve", reply, win(record)] + list(mode))
        self.wait_for_service(exe, server)
        return server

    def test_request_then_one_poke_of_the_whole_text_whatever_the_reply(self):
        exe = self.executable("fwd_connect", "fwd_client")
        # A process id, replies of 3 and 5 bytes, no reply at all.
        for number, reply in enumerate(["20000000", "aabbcc", "0102030405", "-"]):
            with self.subTest(reply=reply):
                record = os.path.join(self.folder, "record%d.txt" % number)
                server = self.serve(exe, reply, record)
                self.forward(exe, ["a", "b"])
                self.assertEqual(server.wait(), 0, "no poke arrived")
                with open(record) as f:
                    request, poke = f.read().splitlines()
                self.assertEqual(request, "request COMMAND_LINE")
                kind, item, hexdata = poke.split(" ")
                # The start holds the item's name until it has poked: the
                # poke never arrives with its item lost.
                self.assertEqual((kind, item), ("poke", "COMMAND_LINE"))
                # Program name, line feed, a, line feed, b, line feed, NUL.
                data = bytes.fromhex(hexdata)
                program, _, rest = data.partition(b"\n")
                self.assertEqual(rest, b"a\nb\n\0")
                self.assertEqual(program, win(exe).encode())
                self.assertEqual(len(data), len(program) + 6)

    def test_unanswered_poke_is_not_sent_again_and_the_start_says_so(self):
        exe = self.executable("fwd_connect", "fwd_stalled")
        record = os.path.join(self.folder, "stalled.txt")
        # This peer answers the request and the poke only after the client
        # has stopped waiting for them, and serves on for seconds.
        server = self.serve(exe, "20000000", record, "stall")
        second = Process(self, exe, ["a"])
        self.assertEqual((second.wait(), second.stdout(), second.stderr()),
                         (STATUS_NOT_FORWARDED, b"", MSG_NOT_FORWARDED))
        self.assertEqual(second.log().entries, [], "a second start ran the VM")
        self.assertEqual(server.wait(), 0, "no poke arrived")
        with open(record) as f:
            kinds = [line.split(" ")[0] for line in f.read().splitlines()]
        self.assertEqual(kinds, ["request", "poke"])

    def test_holder_that_never_serves_leaves_the_line_unsent_and_the_start_says_so(self):
        exe = self.executable("fwd_connect", "fwd_unserved")
        holder = Process(self, self.ddeclient_exe, [self.service(exe), "hold"])
        self.wait_until(lambda: holder.stdout(), "the mutex to be held")
        began = time.monotonic()
        second = Process(self, exe, ["lost"])
        status = second.wait()
        waited = time.monotonic() - began
        self.assertEqual((status, second.stdout(), second.stderr()),
                         (STATUS_NOT_FORWARDED, b"", MSG_NOT_FORWARDED))
        self.assertEqual(second.log().entries, [], "a second start ran the VM")
        # It gave up only at the end of its wait, with the holder alive.
        self.assertGreaterEqual(waited, SERVICE_WAIT)
        self.assertTrue(holder.running())
        holder.kill()


class BothFlagsTest(Case):
    def test_first_start_runs_the_application_and_a_second_forwards(self):
        exe = self.executable("fwd_both", "fwd_both_a")
        first = self.start_first(exe, ["own"])
        own = self.wait_for_calls(first, 1)[0]
        self.assertEqual((own.role, own.arguments), ("creator", ["own"]))
        self.wait_for_service(exe, first)
        self.forward(exe, ["a"])
        self.wait_for_calls(first, 2)
        log = self.finish_first(first)
        self.assertTrue(log.created())
        self.assertEqual([(c.role, c.arguments) for c in calls(log)],
                         [("creator", ["own"]), ("attached", ["a"])])


class LoadCase(Case):
    """Rounds of starts made at once while a first instance serves."""
    STARTS = 20
    ROUNDS = 3

    def run_rounds(self, exe, first, names_of_round, argument):
        """ROUNDS rounds of STARTS second starts of exe at once, each with
        its name (names_of_round(number) gives them) and argument: every
        start ends at once, having handed its line to first, which runs
        each line exactly once."""
        self.wait_for_calls(first, 1)
        expected = []
        for number in range(self.ROUNDS):
            names = names_of_round(number)
            began = time.monotonic()
            seconds = [Process(self, exe, [name, argument]) for name in names]
            for second in seconds:
                second.wait()
            elapsed = time.monotonic() - began
            # A start that Wine ended before it sent anything (see
            # Case.forward) is counted apart, and any other end fails.
            crashed = [name for name, second in zip(names, seconds)
                       if second.ended_by_wine() is not None]
            for name, second in zip(names, seconds):
                if name not in crashed:
                    self.assertSecondEnded(second)
            self.assertLessEqual(len(crashed), 1, "Wine ended %r before they sent" % crashed)
            names = [name for name in names if name not in crashed]
            expected += names
            # Every second has ended, so every text has been acknowledged.
            deadline = time.monotonic() + 20
            while len(calls(first.log())) < 1 + len(expected) and time.monotonic() < deadline:
                time.sleep(0.1)
            found = calls(first.log())[1:]
            ran = collections.Counter(c.arguments[0] for c in found)
            lost = [name for name in expected if ran[name] == 0]
            twice = [name for name in ran if ran[name] > 1 or name not in expected]
            print("%s round %d: %d started, %d ended by Wine before sending, %d forwarded,"
                  " %d run, %d lost, %.1f s for all"
                  % (os.path.basename(exe), number + 1, self.STARTS, len(crashed), len(names),
                     sum(ran[n] for n in names), len(lost), elapsed), file=sys.stderr)
            self.assertEqual((lost, twice), ([], []))
            self.assertTrue(all(c.arguments[1:] == [argument] and c.role == "attached"
                                for c in found), found)
            self.assertTrue(first.running())
        self.finish_first(first)


class LoadTest(LoadCase):
    def test_starts_at_once_each_run_exactly_once(self):
        exe = self.executable("fwd_connect", "fwd_load")
        first = self.start_first(exe)
        self.wait_for_service(exe, first)
        self.run_rounds(exe, first,
                        lambda number: ["r%d-%02d" % (number, i) for i in range(self.STARTS)], "x")


class ColdStartCase(Case):
    """Starts made together while no instance serves yet: every one but
    the instance ends, having handed its command line over."""

    def settle(self, exe, names, processes, env, began):
        """Waits until every start but one has ended and returns that one
        (the instance) and its name, the seconds each other start took from
        began, and the starts that Wine itself ended (Process.ended_by_wine).
        Such a start never reached a transaction, so nothing was sent: it is
        made again (see Case.forward)."""
        current = dict(zip(names, processes))
        ended = {}
        crashed = []
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            for name in names:
                process = current[name]
                if name in ended or process.running():
                    continue
                if process.ended_by_wine() is not None:
                    crashed.append(name)
                    current[name] = Process(self, exe, [name], env)
                    continue
                ended[name] = time.monotonic() - began
            left = [name for name in names if name not in ended]
            self.assertTrue(left, "every start ended: none became the instance")
            if len(left) == 1:
                for name in ended:
                    self.assertSecondEnded(current[name])
                return current[left[0]], left[0], ended, crashed
            time.sleep(0.05)
        self.fail("starts still running: %r" % [n for n in names if n not in ended])

    def assertEachRanOnce(self, instance, own, forwarded):
        """The instance ran its own line first-hand and every forwarded
        line exactly once, on an attached thread; returns (run, lost)."""
        self.assertTrue(instance.log().created())
        found = self.wait_for_calls(instance, 1 + len(forwarded))
        self.assertEqual([(c.role, c.arguments) for c in found if c.role == "creator"],
                         [("creator", [own])])
        ran = collections.Counter(c.arguments[0] for c in found if c.role == "attached")
        run = sum(1 for name in forwarded if ran[name] == 1)
        lost = [name for name in forwarded if ran[name] == 0]
        twice = [name for name in ran if ran[name] > 1 or name not in forwarded]
        self.assertEqual((lost, twice), ([], []))
        return run, lost


class StormTest(ColdStartCase):
    STARTS = 20
    ROUNDS = 5

    def test_starts_at_once_with_no_instance_make_one_vm_that_runs_every_line_once(self):
        exe = self.executable("fwd_connect", "fwd_storm")
        totals = collections.Counter()
        slowest = 0.0
        for number in range(self.ROUNDS):
            release = os.path.join(self.folder, "release%d" % number)
            self.addCleanup(touch, release)
            env = {"FAKEJVM_MAIN_WAIT_FILE": win(release)}
            names = ["r%d-%02d" % (number, i) for i in range(self.STARTS)]
            began = time.monotonic()
            first_of_round = len(self.processes)
            starts = [Process(self, exe, [name], env) for name in names]
            instance, own, ended, crashed = self.settle(exe, names, starts, env, began)
            run, lost = self.assertEachRanOnce(instance, own, [n for n in names if n != own])
            vms = sum(1 for p in self.processes[first_of_round:] if p.log().created())
            touch(release)
            self.finish_first(instance)
            slowest = max([slowest] + list(ended.values()))
            totals.update(starts=self.STARTS, vms=vms, run=run + 1, lost=len(lost),
                          crashed=len(crashed))
            print("storm round %d: %d starts, %d VM, %d run, %d lost, %d ended by Wine"
                  " before sending (made again), slowest start %.1f s"
                  % (number + 1, self.STARTS, vms, run + 1, len(lost), len(crashed),
                     max(ended.values())), file=sys.stderr)
            self.assertEqual(vms, 1)
        print("storm: %d rounds, %d starts, %d VMs, %d run, %d lost, %d ended by Wine"
              " before sending, slowest start %.1f s"
              % (self.ROUNDS, totals["starts"], totals["vms"], totals["run"], totals["lost"],
                 totals["crashed"], slowest), file=sys.stderr)


class TakeoverTest(ColdStartCase):
    WAITING = 5

    def test_holder_that_ends_before_it_serves_hands_the_instance_to_a_waiting_start(self):
        cases = [
            # Killed while it creates its VM.
            ("killed", {"FAKEJVM_CREATE_DELAY_MS": "60000"}),
            # Its launch fails after a slow VM creation.
            ("failed", {"FAKEJVM_CREATE_DELAY_MS": "4000", "FAKEJVM_FAIL": "create"}),
        ]
        for how, holder_env in cases:
            with self.subTest(how):
                exe = self.executable("fwd_connect", "fwd_takeover_" + how)
                release = os.path.join(self.folder, "release_" + how)
                self.addCleanup(touch, release)
                env = {"FAKEJVM_MAIN_WAIT_FILE": win(release)}
                holder = Process(self, exe, ["holder"], holder_env)
                self.wait_until(lambda: "GetDefaultJavaVMInitArgs" in holder.log().keys(),
                                "the holder to create its VM")
                names = ["%s-%d" % (how, i) for i in range(self.WAITING)]
                began = time.monotonic()
                waiting = [Process(self, exe, [name], env) for name in names]
                if how == "killed":
                    time.sleep(2)
                    # The holder neither serves nor has ended: all still wait.
                    ended = [(p.wait(), p.stderr()) for p in waiting if not p.running()]
                    self.assertEqual(ended, [], "starts that stopped waiting (status, stderr)")
                    holder.kill()
                else:
                    self.assertEqual((holder.wait(), holder.stderr()), (255, MSG_VM))
                instance, own, _, _ = self.settle(exe, names, waiting, env, began)
                self.assertEachRanOnce(instance, own, [n for n in names if n != own])
                self.assertEqual(holder.calls(), [])
                touch(release)
                self.finish_first(instance)


if __name__ == "__main__":
    unittest.main()
