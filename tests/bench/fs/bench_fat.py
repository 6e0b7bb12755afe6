import os
import struct
import subprocess
from array import array


def test_fat_write(board, record):
    run = board.run_target_test("fs_fat_bench")
    value = run.number("sectors written") / run.number("sectors of data")
    record("fat_write", value, floor=1.0, target=1.05, unit="writes", remark="for each sector of data")


def directories_of(image) -> tuple[int, int]:
    """The clusters of every directory of a FAT32 volume at the start of the image, and the sectors of theirs that a
    walk must read: up to the mark that ends each. Read from the format alone."""
    with open(image, "rb") as card:
        boot = card.read(512)
        sector_size, per_cluster, reserved, tables = struct.unpack_from("<HBHB", boot, 11)
        table_sectors, root = struct.unpack_from("<I4xI", boot, 36)
        card.seek(reserved * sector_size)
        table = array("I", card.read(table_sectors * sector_size))
        first_data = reserved + tables * table_sectors
        waiting, clusters, sectors = [root], 0, 0
        while waiting:
            cluster, ended = waiting.pop(), False
            while 2 <= cluster < 0x0FFFFFF8 and not ended:
                clusters += 1
                card.seek((first_data + (cluster - 2) * per_cluster) * sector_size)
                entries = card.read(per_cluster * sector_size)
                for at in range(0, len(entries), 32):
                    name, attributes = entries[at : at + 11], entries[at + 11]
                    ended = name[0] == 0
                    if ended:
                        break
                    if attributes & 0x10 and attributes != 0x0F and name[0] != 0xE5 and name[:1] != b".":
                        high, low = struct.unpack_from("<H4xH", entries, at + 20)
                        waiting.append(high << 16 | low)
                sectors += at // sector_size + 1 if ended else per_cluster
                cluster = table[cluster] & 0x0FFFFFFF
    return clusters, sectors


def test_fat_mount(new_board, record, tmp_path):
    """A 32 GiB card as a PC formats it (clusters of 16 KiB), with 3,000 files in 30 folders."""
    image = tmp_path / "card.img"
    with open(image, "wb") as card:
        card.truncate(32 << 30)
    subprocess.run(["/usr/sbin/mkfs.fat", "-F", "32", image], stdout=subprocess.DEVNULL, check=True)
    tree = tmp_path / "tree"
    for folder in range(30):
        (tree / f"folder{folder}").mkdir(parents=True)
        for number in range(100):
            (tree / f"folder{folder}" / f"file{number}.txt").write_text(f"{folder} {number}\n")
    environment = {**os.environ, "MTOOLS_SKIP_CHECK": "1"}
    subprocess.run(["mcopy", "-s", "-i", image, *sorted(tree.iterdir()), "::"], env=environment, check=True)

    run = new_board("--sd", image).run_target_test("fs_card_mount_bench")
    with open(image, "rb") as card:
        per_cluster, table_sectors = struct.unpack_from("<B22xI", card.read(40), 13)
    clusters, sectors = directories_of(image)
    # The boot sector, both copies of the table for the compare (each in pieces of a cluster, as the scratch buffer
    # holds), and every directory up to its end for the marks of a cut rename, each directory cluster in one read.
    floor_reads = 1 + 2 * -(-table_sectors // per_cluster) + clusters
    floor_sectors = 1 + 2 * table_sectors + sectors
    read = run.number("mount sectors")
    remark = f"{read:.0f} sectors read (floor {floor_sectors}): 3,000 files, {clusters} directory clusters"
    record("fat_mount", run.number("mount reads"), floor=floor_reads, target=1.25 * floor_reads, unit="reads", remark=remark)
