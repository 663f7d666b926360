/** How the report's blocks are laid on sheets of paper, from their measured heights. */
export interface Block {
  height: number;
  /** Begins a sheet of its own (the cover, the summary, the items). */
  newSheet?: boolean;
  /** Goes on the sheet of the block after it (a group's heading). */
  keepWithNext?: boolean;
  /** What a sheet that starts with this block draws above it first (a group's heading again). */
  carry?: number;
}

/**
 * The blocks' indices on each sheet, in order. A block goes whole onto the sheet
 * that has room left for it, else onto the next one; a block taller than a sheet
 * has one to itself. A block kept with the next moves on with it.
 */
export function paginate(blocks: readonly Block[], sheetHeight: number): number[][] {
  if (blocks.length === 0) return [];
  const sheets: number[][] = [[]];
  let used = 0;
  const startSheet = () => {
    sheets.push([]);
    used = 0;
  };
  for (let i = 0; i < blocks.length; i++) {
    const block = blocks[i];
    if (block.newSheet && used > 0) startSheet();
    // A run of kept blocks and the one they are kept with move as one.
    let runHeight = block.height;
    for (let j = i; blocks[j]?.keepWithNext && j + 1 < blocks.length && !blocks[j + 1].newSheet; j++)
      runHeight += blocks[j + 1].height;
    const needed = Math.min(runHeight, sheetHeight);
    // Where the block before was kept with this one, the room was found for both.
    const kept = i > 0 && blocks[i - 1].keepWithNext && !block.newSheet;
    if (!kept && used + needed > sheetHeight) {
      startSheet();
      used = block.carry ?? 0;
    }
    sheets.at(-1)!.push(i);
    used += block.height;
  }
  return sheets;
}
