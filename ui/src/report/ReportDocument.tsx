import type { ComponentChildren } from 'preact';
import { memo } from 'preact/compat';
import { useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { moneyText } from '../rules';
import type { Item } from '../types';
import { centsValue, INFO_LABELS, itemFields, noteParts, type Report, type ReportInfo } from './model';
import { type Block, paginate } from './paginate';
import { type ItemPictures, MAIN_PX, MAX_PAPERS, MAX_PHOTOS, SMALL_PX, thumbUrl } from './photos';

export interface DocumentProps {
  report: Report;
  info: ReportInfo;
  currency: string;
  /** Null: the report goes without pictures. */
  pictures: Map<string, ItemPictures> | null;
  /** What the items are, for the cover: all of them or those a search showed. */
  scope: string;
  groupLabel: string;
  /** Hears how far the layout has come, at every step. */
  onProgress?: (progress: LayoutProgress) => void;
}

interface Piece extends Block {
  key: string;
  node: ComponentChildren;
  /** The group an item's block belongs to, named again atop a sheet it starts. */
  group?: string;
}

/** A picture in a box of fixed size, so that the layout never waits for it; in the measuring pass, the box alone. */
function Picture({ id, px, className, measuring }: { id: string; px: number; className: string; measuring: boolean }) {
  return (
    <div className={`report-picture ${className}`}>
      {!measuring && <img src={thumbUrl(id, px)} alt="" loading="lazy" decoding="async" />}
    </div>
  );
}

function Cover({ report, info, currency, scope }: Pick<DocumentProps, 'report' | 'info' | 'currency' | 'scope'>) {
  const given = INFO_LABELS.filter(([key]) => info[key].trim() !== '');
  return (
    <div className="report-cover">
      <h1>家庭物品清单</h1>
      <p className="report-cover-scope">{scope}</p>
      {given.length > 0 && (
        <dl className="report-cover-info">
          {given.map(([key, label]) => (
            <div key={key}>
              <dt>{label}</dt>
              <dd>{info[key]}</dd>
            </div>
          ))}
        </dl>
      )}
      <dl className="report-cover-figures">
        <div>
          <dt>制作日期</dt>
          <dd>{report.made}</dd>
        </div>
        <div>
          <dt>物品数量</dt>
          <dd>{report.count} 件</dd>
        </div>
        <div>
          <dt>总价值</dt>
          <dd>{moneyText(currency, centsValue(report.cents))}</dd>
        </div>
      </dl>
    </div>
  );
}

function ItemBlock({
  item,
  report,
  currency,
  pictures,
  notes,
  measuring,
}: {
  item: Item;
  report: Report;
  currency: string;
  pictures: ItemPictures | undefined;
  notes: string | undefined;
  measuring: boolean;
}) {
  const { fields, optional } = itemFields(item, currency, report.today);
  const shown = fields.filter((f) => f.value !== '' || !optional.has(f.label));
  const photos = pictures?.photos ?? [];
  const papers = pictures?.papers ?? [];
  return (
    <article className="report-item">
      <div className="report-item-main">
        {pictures?.main && (
          <Picture id={pictures.main} px={MAIN_PX} className="report-picture-main" measuring={measuring} />
        )}
        <div className="report-item-text">
          <h3>{item.name}</h3>
          <dl className="report-fields">
            {shown.map((f) => (
              <div key={f.label}>
                <dt>{f.label}</dt>
                <dd>{f.value || '—'}</dd>
              </div>
            ))}
          </dl>
          <p className="report-item-id">编号 {item.id}</p>
        </div>
      </div>
      {(photos.length > 0 || papers.length > 0) && (
        <div className="report-strips">
          {photos.length > 0 && (
            <div className="report-strip">
              <span className="report-strip-label">其他照片</span>
              {photos.slice(0, MAX_PHOTOS).map((id) => (
                <Picture key={id} id={id} px={SMALL_PX} className="report-picture-small" measuring={measuring} />
              ))}
              {photos.length > MAX_PHOTOS && <span className="report-more">另有 {photos.length - MAX_PHOTOS} 张</span>}
            </div>
          )}
          {papers.length > 0 && (
            <div className="report-strip">
              <span className="report-strip-label">收据与保修卡</span>
              {papers.slice(0, MAX_PAPERS).map((p) => (
                <figure key={p.id} className="report-paper">
                  <Picture id={p.id} px={SMALL_PX} className="report-picture-small" measuring={measuring} />
                  <figcaption>{p.kind}</figcaption>
                </figure>
              ))}
              {papers.length > MAX_PAPERS && <span className="report-more">另有 {papers.length - MAX_PAPERS} 份</span>}
            </div>
          )}
        </div>
      )}
      {notes !== undefined && (
        <div className="report-notes">
          <span className="report-notes-label">备注</span>
          <p>{notes}</p>
        </div>
      )}
    </article>
  );
}

/** Every block of the report in reading order, each whole on one sheet. */
function pieces(props: DocumentProps, measuring: boolean): Piece[] {
  const { report, info, currency, pictures, scope, groupLabel } = props;
  const out: Piece[] = [
    {
      key: 'cover',
      height: 0,
      newSheet: true,
      node: <Cover report={report} info={info} currency={currency} scope={scope} />,
    },
    {
      key: 'summary-head',
      height: 0,
      newSheet: true,
      keepWithNext: true,
      node: (
        <div>
          <h2 className="report-heading">汇总</h2>
          <div className="report-summary-row report-summary-head">
            <span>{groupLabel}</span>
            <span>物品数</span>
            <span>价值</span>
          </div>
        </div>
      ),
    },
  ];
  for (const group of report.groups) {
    out.push({
      key: `sum:${group.name}`,
      height: 0,
      node: (
        <div className="report-summary-row">
          <span>{group.name}</span>
          <span>{group.items.length}</span>
          <span>{moneyText(currency, centsValue(group.cents))}</span>
        </div>
      ),
    });
  }
  out.push({
    key: 'summary-total',
    height: 0,
    node: (
      <div className="report-summary-row report-summary-total">
        <span>合计</span>
        <span>{report.count}</span>
        <span>{moneyText(currency, centsValue(report.cents))}</span>
      </div>
    ),
  });
  report.groups.forEach((group, g) => {
    out.push({
      key: `group:${group.name}`,
      height: 0,
      newSheet: g === 0,
      keepWithNext: true,
      node: (
        <h2 className="report-heading report-group-heading">
          <span>{group.name}</span>
          <span className="report-group-figures">
            {group.items.length} 件 · {moneyText(currency, centsValue(group.cents))}
          </span>
        </h2>
      ),
    });
    for (const item of group.items) {
      const [first, ...more] = noteParts(item.notes);
      out.push({
        key: `item:${item.id}`,
        height: 0,
        group: group.name,
        node: (
          <ItemBlock
            item={item}
            report={report}
            currency={currency}
            pictures={pictures?.get(item.id)}
            notes={first}
            measuring={measuring}
          />
        ),
      });
      more.forEach((part, k) => {
        out.push({
          key: `notes:${item.id}:${k}`,
          height: 0,
          group: group.name,
          node: (
            <div className="report-notes report-notes-more">
              <span className="report-notes-label">{item.name} · 备注（续）</span>
              <p>{part}</p>
            </div>
          ),
        });
      });
    }
  });
  return out;
}

/** A group's name atop a sheet its items go on to. */
function Continued({ group }: { group: string }) {
  return <p className="report-continued">{group}（续）</p>;
}

/** One sheet: drawn once, and left alone while the ones after it come. */
const Sheet = memo(function Sheet({
  pieces: all,
  indices,
  number,
  of,
  made,
}: {
  pieces: Piece[];
  indices: number[];
  number: number;
  of: number;
  made: string;
}) {
  const continued = all[indices[0]]?.group;
  return (
    <section className="report-sheet" aria-label={`第 ${number} 页`}>
      <div className="report-sheet-body">
        {continued !== undefined && <Continued group={continued} />}
        {indices.map((i) => (
          <div key={all[i].key}>{all[i].node}</div>
        ))}
      </div>
      <footer className="report-sheet-foot">
        <span>家庭物品清单 · 制作日期 {made}</span>
        <span>
          第 {number} 页，共 {of} 页
        </span>
      </footer>
    </section>
  );
});

/** Blocks measured, and sheets drawn, per step while a long report comes onto the page, so that the window keeps answering. */
const BLOCKS_PER_STEP = 150;
const SHEETS_PER_STEP = 12;

/** How far the layout has come: blocks measured of all, then sheets drawn of all. */
export interface LayoutProgress {
  measured: number;
  blocks: number;
  drawn: number;
  sheets: number;
}

interface Layout {
  of: Piece[];
  heights: number[];
  sheets: number[][] | null;
}

/** The height of a group's name repeated atop a sheet, as measured. */
const continuedHeight = (box: HTMLElement) =>
  box.querySelector<HTMLElement>('.report-continued')!.getBoundingClientRect().height;

/**
 * The report as sheets of A4 paper, each with the day made and "第 N 页，共 M 页"
 * at its foot. The blocks are first laid out unseen at the sheets' width and
 * measured, a step at a time; then they are dealt onto sheets whole.
 */
export function ReportDocument(props: DocumentProps) {
  const measurer = useRef<HTMLDivElement>(null);
  const measured = useMemo(
    () => pieces(props, true),
    [props.report, props.info, props.currency, props.pictures, props.scope, props.groupLabel],
  );
  const real = useMemo(() => pieces(props, false), [measured]);
  // The layout of the blocks last measured; other blocks are measured afresh.
  const [layout, setLayout] = useState<Layout | null>(null);
  const current = layout?.of === measured ? layout : null;
  const done = current?.heights.length ?? 0;
  const sheets = current?.sheets ?? null;
  const [drawn, setDrawn] = useState(0);

  useLayoutEffect(() => {
    const box = measurer.current;
    if (sheets || !box) return;
    const heights = [
      ...(current?.heights ?? []),
      ...[...box.querySelectorAll<HTMLElement>('.report-blocks > *')].map((el) => el.getBoundingClientRect().height),
    ];
    props.onProgress?.({ measured: heights.length, blocks: measured.length, drawn: 0, sheets: 0 });
    if (heights.length < measured.length) {
      const next = setTimeout(() => setLayout({ of: measured, heights, sheets: null }), 0);
      return () => clearTimeout(next);
    }
    const sheetHeight = box.querySelector<HTMLElement>('.report-sheet-body')!.clientHeight;
    const carry = continuedHeight(box);
    const dealt = paginate(
      measured.map((p, i) => ({ ...p, height: heights[i], carry: p.group === undefined ? undefined : carry })),
      sheetHeight,
    );
    setLayout({ of: measured, heights, sheets: dealt });
    setDrawn(Math.min(SHEETS_PER_STEP, dealt.length));
  }, [measured, done, sheets]);

  useLayoutEffect(() => {
    if (!sheets) return;
    const shown = Math.min(drawn, sheets.length);
    props.onProgress?.({ measured: measured.length, blocks: measured.length, drawn: shown, sheets: sheets.length });
    if (drawn >= sheets.length) return;
    const next = setTimeout(() => setDrawn((d) => Math.min(d + SHEETS_PER_STEP, sheets.length)), 0);
    return () => clearTimeout(next);
  }, [sheets, drawn]);

  const made = props.report.made;
  return (
    <div className="report-document">
      {sheets === null && (
        <div className="report-measure" ref={measurer} aria-hidden="true">
          <div className="report-sheet">
            <div className="report-sheet-body" />
          </div>
          <div className="report-flow">
            <Continued group="—" />
          </div>
          <div className="report-flow report-blocks">
            {measured.slice(done, done + BLOCKS_PER_STEP).map((p) => (
              <div key={p.key}>{p.node}</div>
            ))}
          </div>
        </div>
      )}
      {sheets?.slice(0, drawn).map((indices, n) => (
        <Sheet key={n} pieces={real} indices={indices} number={n + 1} of={sheets.length} made={made} />
      ))}
    </div>
  );
}
