"""Runs inside gdb, for probe.py: prints one line of JSON for each thing that it sees in the running image."""
import json
import os
import struct

import gdb

STACK_FILL = b"\xcc"
# Each sends one program or erase command to a flash chip, or one page to the EEPROM, as the chips' supply counts them.
PROGRAM, ERASE = "fs::SpiNorFlash::programPage", "fs::SpiNorFlash::eraseBlock"
EEPROM_OPERATIONS = ("cal::EepromInf::writePage",)
# A flash volume's commit: its control sector, through each change of state, and the committed copy of its block table.
COMMITS = ("fs::fvol::Medium::advanceControl", "fs::fvol::BlockTable::updateCommittedCopy")
TIMER_COUNTS_PER_SECOND = 325e6
MALLOC_BINS = 128


def value(expression):
    return gdb.parse_and_eval(expression)


def memory(address, size):
    return bytes(gdb.selected_inferior().read_memory(int(address), int(size)))


def tell(kind, **facts):
    print("probe", json.dumps({"kind": kind, **facts}), flush=True)


def tasks():
    task = value("'os::(anonymous namespace)::tasks'.mFirst")
    while task:
        yield task
        task = task["allLink"]["next"]


def tell_stacks():
    for task in tasks():
        words = task["options"]["stack"]
        stack = memory(words["_M_ptr"], 4 * words["_M_extent"]["_M_extent_value"])
        tell("stack", name=task["options"]["name"].string(), used=len(stack.lstrip(STACK_FILL)), size=len(stack))


def top_chunk():
    """The allocator's top chunk, which the first of its bins points at."""
    return struct.unpack("<I", memory(int(value("(unsigned) &__malloc_av_")) + 8, 4))[0]


def heap_in_use():
    """What lies below the break, less the top chunk and the chunks in the allocator's free lists."""
    bins = int(value("(unsigned) &__malloc_av_"))

    def chunk(address):
        size, following = struct.unpack("<II", memory(address + 4, 8))
        return size & ~3, following

    free = chunk(top_chunk())[0]
    for head in range(bins + 8, bins + 8 * MALLOC_BINS, 8):
        address = chunk(head)[1]
        while address != head:
            size, address = chunk(address)
            free += size
    return int(value("'(anonymous namespace)::heapBreak'")) - int(value("(unsigned) &_heap_start")) - free


class LogRing:
    """The heap that the middleware's ring of recent log lines holds. It grows with each line until the ring is full,
    and then stays within the ring's fixed number of lines, each of bounded length."""

    def __init__(self):
        self.address = None
        Watch("cmb::SyslogBuffer::start", self.found)

    def found(self):
        self.address = int(value("this"))

    def chunks(self):
        """The chunks that hold the ring's texts, as (address, size)."""
        if self.address is None:
            return []
        entries = value(f"((cmb::SyslogBuffer *) {self.address})->mEntries")["_M_impl"]
        first, end = entries["_M_start"], entries["_M_finish"]
        entry = first.dereference().type
        line = entry["line"].bitpos // 8
        texts = [line + entry["line"].type[name].bitpos // 8 for name in ("name", "text")]
        held = memory(first, int(end) - int(first))
        chunks = []
        for start in range(0, len(held), entry.sizeof):
            for text in texts:
                # A text that fits in the string itself points at its own inner buffer, two words in.
                (data,) = struct.unpack_from("<I", held, start + text)
                if data != int(first) + start + text + 8:
                    chunks.append((data - 8, struct.unpack("<I", memory(data - 4, 4))[0] & ~3))
        return chunks


def chunks_in_use(ring):
    """Every chunk below the top chunk that the chunk after it marks as in use, as [address, size], less those of
    `ring`: the heap's chunks follow each other from its start."""
    start = int(value("(unsigned) &_heap_start"))
    top = top_chunk()
    held = memory(start, top + 8 - start)
    ring = {address for address, _ in ring}
    chunks = []
    address = start
    while address < top:
        size = struct.unpack_from("<I", held, address - start + 4)[0] & ~3
        following = address + size
        if struct.unpack_from("<I", held, following - start + 4)[0] & 1 and address not in ring:
            chunks.append([address, size])
        address = following
    return chunks


def packets_in_use():
    pools = value("'fieldbus::ll::netpkt::globalPools()::pools'")
    names = ("memoryless", "small", "medium", "large", "holders") if pools.address else ()
    return sum(int(pools[name]["mInUse"]["_M_i"]) for name in names)


def tell_state(function):
    for counter in counters:
        counter.enabled = True
    idle = next(task for task in tasks() if "Idle" in task["options"]["name"].string())
    seconds = int(value("'os::(anonymous namespace)::ticksSinceStart'")) / 1000
    busy = seconds - int(idle["statistics"]["cyclesTotal"]) / TIMER_COUNTS_PER_SECOND
    ring = log_ring.chunks()
    chunks = {"chunks": chunks_in_use(ring)} if plan["chunks"] else {}
    tell("state", function=function, heap=heap_in_use(), log_ring=sum(size for _, size in ring),
         packets=packets_in_use(), seconds=seconds, busy=busy, **chunks)


class Watch(gdb.Breakpoint):
    def __init__(self, function, action):
        super().__init__(function)
        self.action = action

    def stop(self):
        self.action()
        return False


class FlashOperations:
    """Numbers the flash and EEPROM operations from 1, tells the first and last of those that each call of COMMITS made,
    and the number of each block erase and of each EEPROM operation."""

    def __init__(self):
        self.count = 0
        self.returns = {}
        Watch(PROGRAM, self.count_one)
        Watch(ERASE, self.count_erase)
        for function in EEPROM_OPERATIONS:
            Watch(function, self.count_eeprom)
        for function in COMMITS:
            Watch(function, self.enter)

    def count_one(self):
        self.count += 1

    def count_erase(self):
        self.count_one()
        tell("erase", number=self.count)

    def count_eeprom(self):
        self.count_one()
        tell("eeprom", number=self.count)

    def enter(self):
        # The call ends at a breakpoint on its return address: gdb's own finish misses a return into inlined code.
        frame = gdb.newest_frame()
        if frame.type() == gdb.INLINE_FRAME:
            return  # Its body is watched as a function of its own.
        address = frame.older().pc()
        if address not in self.returns:
            self.returns[address] = ([], Watch(f"*{address:#x}", lambda: self.leave(address)))
        self.returns[address][0].append(self.count + 1)

    def leave(self, address):
        firsts = self.returns[address][0]
        for first in firsts:
            if self.count >= first:
                tell("commit", first=first, last=self.count)
        firsts.clear()


plan = json.loads(os.environ["PROBE"])
gdb.execute("set tcp connect-timeout 600")
gdb.execute(f"target remote 127.0.0.1:{plan['port']}")
gdb.execute("set language c++")
for last_moment in ("os::deleteTask", "handOffToEntry", "cal::cpudriver::chipReset"):
    Watch(last_moment, tell_stacks)
log_ring = LogRing()
for name in plan["states"]:
    Watch(name, lambda name=name: tell_state(name))
counters = [Watch(name, lambda: tell("call")) for name in plan["counts"]]
for waiting in counters:
    waiting.enabled = False
flash = FlashOperations() if plan["commits"] else None
try:
    gdb.execute("continue")
    tell_stacks()
except gdb.error:
    pass  # The board has been switched off.
if flash:
    tell("operations", count=flash.count)
