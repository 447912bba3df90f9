// The in-place picture editor: the full-resolution picture in a working canvas, shown scaled down
// in a display canvas, with text in movable layers above it until they are drawn in.
import type { JSX } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { clamp } from '../clamp';
import {
  CanvasUnavailable,
  type ColorFilterId,
  type CropRect,
  type TextLayer,
  applyColorFilter,
  cloneCanvas,
  context2d,
  cropCanvas,
  drawTextLayers,
  editFileName,
  encodeCanvas,
  estimateEncodedSize,
  extensionForMime,
  formatBytes,
  isBlankLayer,
  loadImageElement,
  newCanvas,
  newTextLayerId,
  resizeCanvas,
  rotateCanvas,
} from '../editCanvas';
import * as Icons from '../icons';
import { baseName } from '../media';
import { useWindowKeyDown } from '../hooks/useWindowKeyDown';
import { saveBytesAs } from '../shell';
import type { Point } from '../types';

export type EditToolId = 'crop' | 'resize' | 'text' | 'erase' | 'filter' | 'compress';

export const EDIT_TOOLS: { id: EditToolId; label: string; icon: (p: Icons.IconProps) => JSX.Element }[] = [
  { id: 'crop', label: '裁剪旋转', icon: Icons.CropIcon },
  { id: 'resize', label: '修改尺寸', icon: Icons.ResizeIcon },
  { id: 'text', label: '添加文字', icon: Icons.TextIcon },
  { id: 'erase', label: '涂抹消除', icon: Icons.EraseIcon },
  { id: 'filter', label: '色彩滤镜', icon: Icons.FilterIcon },
  { id: 'compress', label: '图片压缩', icon: Icons.CompressIcon },
];

export const COLOR_FILTERS: { id: ColorFilterId; label: string }[] = [
  { id: 'none', label: '原图' },
  { id: 'gray', label: '灰度' },
  { id: 'sepia', label: '怀旧' },
  { id: 'cool', label: '冷色' },
  { id: 'warm', label: '暖色' },
  { id: 'contrast', label: '对比增强' },
];

const EXPORT_FORMATS = [
  { mime: 'image/jpeg', label: 'JPEG' },
  { mime: 'image/webp', label: 'WebP' },
  { mime: 'image/png', label: 'PNG' },
];

export const UNDO_DEPTH = 12;

const EXIT_CONFIRM = '有未保存的修改，确定退出编辑？';
// The one empty list, so that emptying an empty list is no change that re-runs the size estimate.
const NO_LAYERS: TextLayer[] = [];

type CropDrag = { mode: 'new'; start: Point } | { mode: 'move'; start: Point; rect: CropRect };
type TextDrag = { id: string; start: Point; origin: Point; moved: boolean };

export interface ImageEditorProps {
  src: string;
  path: string;
  onExit: () => void;
}

const nextTick = (fn: () => void) => void setTimeout(fn, 0);

/** Runs an action; one that the webview could give no canvas for stops where it is, silently. */
function attempt(action: () => void) {
  try {
    action();
  } catch (e) {
    if (!(e instanceof CanvasUnavailable)) throw e;
  }
}

export function ImageEditor({ src, path, onExit }: ImageEditorProps) {
  const displayRef = useRef<HTMLCanvasElement>(null);
  const wrapRef = useRef<HTMLDivElement>(null);
  const stageRef = useRef<HTMLDivElement>(null);
  const work = useRef<HTMLCanvasElement | null>(null);
  const filterBase = useRef<HTMLCanvasElement | null>(null);
  const undoStack = useRef<HTMLCanvasElement[]>([]);
  const cropDrag = useRef<CropDrag | null>(null);
  const erasing = useRef(false);
  const textDrag = useRef<TextDrag | null>(null);
  const keepEditing = useRef(false);

  const [loaded, setLoaded] = useState(false);
  const [hasUnsavedChanges, setUnsaved] = useState(false);
  const [canUndo, setCanUndo] = useState(false);
  const [activeTool, setActiveTool] = useState<EditToolId>('crop');
  const [picSize, setPicSize] = useState<{ w: number; h: number } | null>(null);
  const [displayScale, setDisplayScale] = useState(1);
  const [resizeWidth, setResizeWidth] = useState(0);
  const [resizeHeight, setResizeHeight] = useState(0);
  const [lockAspect, setLockAspect] = useState(true);
  const [textSize, setTextSize] = useState(36);
  const [textColor, setTextColor] = useState('#ffffff');
  const [brushSize, setBrushSize] = useState(24);
  const [exportFormat, setExportFormat] = useState('image/jpeg');
  const [exportQuality, setExportQuality] = useState(0.82);
  const [sizeEstimate, setSizeEstimate] = useState('--');
  // State that handlers read back within one action, kept live beside what is rendered.
  const [cropRect, setCropRectState] = useState<CropRect | null>(null);
  const [textLayers, setLayersState] = useState<TextLayer[]>(NO_LAYERS);
  const [selectedLayerId, setSelectedState] = useState<string | null>(null);
  const [activeFilter, setFilterState] = useState<ColorFilterId>('none');
  const live = useRef({ cropRect, textLayers, selectedLayerId, activeFilter, hasUnsavedChanges });
  live.current.hasUnsavedChanges = hasUnsavedChanges;
  const setCropRect = (r: CropRect | null) => setCropRectState((live.current.cropRect = r));
  const setTextLayers = (next: TextLayer[]) =>
    setLayersState((live.current.textLayers = next.length === 0 ? NO_LAYERS : next));
  const setSelected = (id: string | null) => setSelectedState((live.current.selectedLayerId = id));
  const setActiveFilter = (f: ColorFilterId) => setFilterState((live.current.activeFilter = f));
  const markUnsaved = () => setUnsaved((live.current.hasUnsavedChanges = true));

  const sizeText = picSize ? `${picSize.w} × ${picSize.h}` : '';
  const editingLayer = activeTool === 'text' ? textLayers.find((l) => l.id === selectedLayerId) : undefined;

  const paint = () => {
    const pic = work.current;
    const canvas = displayRef.current;
    if (!pic || !canvas) return;
    canvas.width = pic.width;
    canvas.height = pic.height;
    const ctx = context2d(canvas);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.drawImage(pic, 0, 0);
  };

  const redraw = () => {
    const pic = work.current;
    if (!pic) return;
    paint();
    setPicSize({ w: pic.width, h: pic.height });
    setResizeWidth(pic.width);
    setResizeHeight(pic.height);
    const wrap = wrapRef.current;
    if (wrap) setDisplayScale(Math.min(1, (wrap.clientWidth - 24) / pic.width, (wrap.clientHeight - 24) / pic.height));
  };

  const pushUndo = () => {
    if (!work.current) return;
    const stack = undoStack.current;
    stack.push(cloneCanvas(work.current));
    if (stack.length > UNDO_DEPTH) stack.shift();
    setCanUndo(true);
    markUnsaved();
  };

  const flattenText = (layers = live.current.textLayers): boolean => {
    const solid = layers.filter((l) => !isBlankLayer(l));
    setTextLayers(NO_LAYERS);
    setSelected(null);
    const pic = work.current;
    if (!pic || solid.length === 0) return false;
    drawTextLayers(context2d(pic), solid);
    filterBase.current = cloneCanvas(pic);
    markUnsaved();
    redraw();
    return true;
  };

  const composeWithText = (layers: readonly TextLayer[]): HTMLCanvasElement | null => {
    if (!work.current) return null;
    const out = cloneCanvas(work.current);
    drawTextLayers(context2d(out), layers);
    return out;
  };

  const replaceWork = (canvas: HTMLCanvasElement) => {
    pushUndo();
    work.current = canvas;
    filterBase.current = cloneCanvas(canvas);
    setActiveFilter('none');
    setCropRect(null);
    setTextLayers(NO_LAYERS);
    setSelected(null);
    redraw();
  };

  const toImageCoords = (clientX: number, clientY: number): Point => {
    const rect = displayRef.current!.getBoundingClientRect();
    const pic = work.current!;
    return {
      x: ((clientX - rect.left) / rect.width) * pic.width,
      y: ((clientY - rect.top) / rect.height) * pic.height,
    };
  };

  // Loading: a result for a source that is no longer current, or for a removed editor, is dropped.
  useEffect(() => {
    let current = true;
    loadImageElement(src).then(
      (img) => {
        if (!current) return;
        attempt(() => {
          const [pic, ctx] = newCanvas(img.naturalWidth || img.width, img.naturalHeight || img.height);
          ctx.drawImage(img, 0, 0);
          work.current = pic;
          filterBase.current = cloneCanvas(pic);
          undoStack.current = [];
          setTextLayers(NO_LAYERS);
          setSelected(null);
          setCanUndo(false);
          setUnsaved((live.current.hasUnsavedChanges = false));
          setLoaded(true);
          redraw();
        });
      },
      () => current && setLoaded(false),
    );
    return () => {
      current = false;
    };
  }, [src]);

  // The size estimate, 200 ms after the last change; a newer change discards an older result.
  useEffect(() => {
    if (activeTool !== 'compress' || !work.current) return;
    let current = true;
    const timer = setTimeout(() => {
      let image: HTMLCanvasElement | null;
      try {
        image = composeWithText(live.current.textLayers) ?? work.current;
      } catch {
        return;
      }
      if (!image) return;
      estimateEncodedSize(image, exportFormat, exportQuality).then(
        (n) => current && setSizeEstimate(formatBytes(n)),
        () => {},
      );
    }, 200);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [activeTool, exportFormat, exportQuality, hasUnsavedChanges, sizeText, textLayers]);

  // Text layers.
  const focusLayerField = () =>
    nextTick(() => {
      const field = stageRef.current?.querySelector<HTMLInputElement>('.edit-inline-text');
      field?.focus();
      field?.select();
    });

  const selectLayer = (layer: TextLayer) => {
    setSelected(layer.id);
    setTextSize(layer.size);
    setTextColor(layer.color);
    focusLayerField();
  };

  const updateLayer = (id: string, change: Partial<TextLayer>) =>
    setTextLayers(live.current.textLayers.map((l) => (l.id === id ? { ...l, ...change } : l)));

  /** Commit and cancel alike: a blank selected layer goes, one with text stays as it is. */
  const endLayerEdit = () => {
    const id = live.current.selectedLayerId;
    if (id === null) return;
    const layer = live.current.textLayers.find((l) => l.id === id);
    if (layer && isBlankLayer(layer)) setTextLayers(live.current.textLayers.filter((l) => l.id !== id));
    setSelected(null);
  };

  const addLayer = (e: MouseEvent) => {
    if (activeTool !== 'text' || !work.current) return;
    const p = toImageCoords(e.clientX, e.clientY);
    const layer: TextLayer = { id: newTextLayerId(), x: p.x, y: p.y, text: '', size: textSize, color: textColor };
    setTextLayers([...live.current.textLayers, layer]);
    selectLayer(layer);
    markUnsaved();
  };

  const onLayerPointerDown = (e: PointerEvent, layer: TextLayer, fromHandle: boolean) => {
    if (activeTool !== 'text' || !work.current) return;
    e.preventDefault();
    e.stopPropagation();
    keepEditing.current = true;
    textDrag.current = { id: layer.id, start: toImageCoords(e.clientX, e.clientY), origin: { x: layer.x, y: layer.y }, moved: false };
    (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
    if (fromHandle && live.current.selectedLayerId !== layer.id) selectLayer(layer);
  };

  const onFieldBlur = (id: string) => {
    if (keepEditing.current) {
      keepEditing.current = false;
      return;
    }
    nextTick(() => {
      const to = document.activeElement;
      if (to?.closest('.edit-float-panel, .edit-text-wrap')) return;
      if (live.current.selectedLayerId === id) endLayerEdit();
    });
  };

  // Pointer work on the picture.
  const onCanvasPointerDown = (e: PointerEvent) => {
    const pic = work.current;
    if (!pic) return;
    const canvas = e.currentTarget as HTMLCanvasElement;
    if (activeTool === 'crop') {
      const p = toImageCoords(e.clientX, e.clientY);
      setCropRect({ x: p.x, y: p.y, w: 0, h: 0 });
      cropDrag.current = { mode: 'new', start: p };
      canvas.setPointerCapture?.(e.pointerId);
    } else if (activeTool === 'text') {
      endLayerEdit();
    } else if (activeTool === 'erase') {
      attempt(() => {
        flattenText();
        erasing.current = true;
        pushUndo();
        eraseAt(toImageCoords(e.clientX, e.clientY));
        redraw();
        canvas.setPointerCapture?.(e.pointerId);
      });
    }
  };

  const eraseAt = (p: Point) => {
    const ctx = context2d(work.current!);
    ctx.globalCompositeOperation = 'destination-out';
    ctx.beginPath();
    ctx.arc(p.x, p.y, brushSize / 2, 0, Math.PI * 2);
    ctx.fill();
    ctx.globalCompositeOperation = 'source-over';
  };

  const onCropPointerDown = (e: PointerEvent) => {
    const rect = live.current.cropRect;
    if (!rect || !work.current) return;
    e.stopPropagation();
    cropDrag.current = { mode: 'move', start: toImageCoords(e.clientX, e.clientY), rect: { ...rect } };
    (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
  };

  const onStagePointerMove = (e: PointerEvent) => {
    const pic = work.current;
    if (!pic) return;
    const crop = cropDrag.current;
    const drag = textDrag.current;
    if (crop) {
      const p = toImageCoords(e.clientX, e.clientY);
      if (crop.mode === 'new') {
        const { start } = crop;
        setCropRect({ x: Math.min(start.x, p.x), y: Math.min(start.y, p.y), w: Math.abs(p.x - start.x), h: Math.abs(p.y - start.y) });
      } else {
        const { rect, start } = crop;
        setCropRect({
          ...rect,
          x: clamp(rect.x + p.x - start.x, 0, Math.max(0, pic.width - rect.w)),
          y: clamp(rect.y + p.y - start.y, 0, Math.max(0, pic.height - rect.h)),
        });
      }
    } else if (erasing.current) {
      eraseAt(toImageCoords(e.clientX, e.clientY));
      markUnsaved();
      paint();
    } else if (drag) {
      const p = toImageCoords(e.clientX, e.clientY);
      const dx = p.x - drag.start.x;
      const dy = p.y - drag.start.y;
      if (!drag.moved && Math.hypot(dx, dy) < 2) return;
      drag.moved = true;
      updateLayer(drag.id, {
        x: clamp(drag.origin.x + dx, 0, pic.width - 4),
        y: clamp(drag.origin.y + dy, 0, pic.height - 4),
      });
      markUnsaved();
    }
  };

  const onStagePointerUp = (e: PointerEvent) => {
    cropDrag.current = null;
    erasing.current = false;
    const drag = textDrag.current;
    if (!drag) return;
    textDrag.current = null;
    (e.target as Element).releasePointerCapture?.(e.pointerId);
    if (drag.moved) {
      keepEditing.current = false;
      if (drag.id === live.current.selectedLayerId) focusLayerField();
    } else {
      const layer = live.current.textLayers.find((l) => l.id === drag.id);
      if (layer) selectLayer(layer);
    }
  };

  // Tools.
  const switchTool = (id: EditToolId) =>
    attempt(() => {
      if (live.current.selectedLayerId !== null) endLayerEdit();
      if (activeTool === 'text' && id !== 'text') {
        if (live.current.textLayers.some((l) => !isBlankLayer(l))) pushUndo();
        flattenText();
      }
      setActiveTool(id);
      if (id === 'filter' && work.current) {
        filterBase.current = cloneCanvas(work.current);
        setActiveFilter('none');
      }
    });

  const replaceWith = (make: (pic: HTMLCanvasElement) => HTMLCanvasElement) =>
    attempt(() => {
      flattenText();
      if (work.current) replaceWork(make(work.current));
    });

  const cropReady = cropRect !== null && cropRect.w >= 2 && cropRect.h >= 2;
  const applyCrop = () => {
    const r = live.current.cropRect;
    if (r) replaceWith((pic) => cropCanvas(pic, r.x, r.y, r.w, r.h));
  };

  const typeSize = (input: HTMLInputElement, axis: 'w' | 'h') => {
    const typed = Number(input.value);
    const v = typed || 1;
    // An empty or zero field stands for 1. The field shows it even when the size was 1 already
    // (nothing to re-render then), selected, so that the next number typed replaces it.
    if (v !== typed && !input.validity.badInput) {
      input.value = String(v);
      input.select();
    }
    const pic = work.current;
    const [setTyped, setOther] = axis === 'w' ? [setResizeWidth, setResizeHeight] : [setResizeHeight, setResizeWidth];
    setTyped(v);
    if (lockAspect && pic) {
      const ratio = axis === 'w' ? pic.height / pic.width : pic.width / pic.height;
      setOther(Math.max(1, Math.round(v * ratio)));
    }
  };

  const applyResize = () =>
    attempt(() => {
      flattenText();
      if (work.current && resizeWidth >= 1 && resizeHeight >= 1) {
        replaceWork(resizeCanvas(work.current, resizeWidth, resizeHeight));
      }
    });

  const chooseFilter = (f: ColorFilterId) =>
    attempt(() => {
      flattenText();
      const base = filterBase.current;
      if (!base) return;
      const before = live.current.activeFilter;
      setActiveFilter(f);
      if (f === 'none') {
        work.current = cloneCanvas(base);
      } else {
        if (before === 'none') pushUndo();
        work.current = applyColorFilter(base, f);
        markUnsaved();
      }
      redraw();
    });

  const undo = () =>
    attempt(() => {
      const prev = undoStack.current.pop();
      if (!prev) return;
      work.current = prev;
      filterBase.current = cloneCanvas(prev);
      setActiveFilter('none');
      setTextLayers(NO_LAYERS);
      setSelected(null);
      const left = undoStack.current.length > 0;
      setCanUndo(left);
      setUnsaved((live.current.hasUnsavedChanges = left));
      redraw();
    });

  const save = async () => {
    const type = activeTool === 'compress' ? exportFormat : 'image/png';
    const quality = activeTool === 'compress' ? exportQuality : undefined;
    let bytes: Uint8Array;
    try {
      const image = composeWithText(live.current.textLayers);
      if (!image) return;
      bytes = new Uint8Array(await (await encodeCanvas(image, type, quality)).arrayBuffer());
      if (!(await saveBytesAs(editFileName(baseName(path), type), bytes, [extensionForMime(type)]))) return;
    } catch {
      // A failed encoding or write changes nothing: the changes stay unsaved and undoable.
      return;
    }
    attempt(() => {
      const layers = live.current.textLayers;
      if (layers.some((l) => !isBlankLayer(l))) {
        const flat = composeWithText(layers)!;
        work.current = flat;
        filterBase.current = cloneCanvas(flat);
        setTextLayers(NO_LAYERS);
        setSelected(null);
        redraw();
      }
    });
    setUnsaved((live.current.hasUnsavedChanges = false));
    undoStack.current = [];
    setCanUndo(false);
  };

  const exit = () => {
    if (live.current.hasUnsavedChanges && !window.confirm(EXIT_CONFIRM)) return;
    onExit();
  };

  // Escape, and only Escape, while the editor is shown; the shell's own keys are off meanwhile.
  const onEscape = () => {
    if (live.current.cropRect) setCropRect(null);
    else if (live.current.selectedLayerId !== null) endLayerEdit();
    else exit();
  };
  useWindowKeyDown((e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    onEscape();
  }, true);

  const onPanelMouseDown = () => {
    if (editingLayer) keepEditing.current = true;
  };
  const onPanelMouseUp = () => {
    if (editingLayer) focusLayerField();
  };

  const s = displayScale;
  const stageStyle = { width: `${(picSize?.w ?? 1) * s}px`, height: `${(picSize?.h ?? 1) * s}px` };

  return (
    <div class="image-editor">
      <div class="edit-bar-top">
        <EditToolbar active={activeTool} onChange={switchTool} />
        <div class="edit-bar-actions">
          <button type="button" class="edit-action-btn" title="撤销" disabled={!canUndo} onClick={undo}>
            <Icons.UndoIcon size={18} />
            撤销
          </button>
          <button type="button" class="edit-action-btn primary" title="另存为" onClick={() => void save()}>
            <Icons.SaveIcon size={18} />
            另存为
          </button>
          <button type="button" class="edit-action-btn" onClick={exit}>
            退出编辑
          </button>
        </div>
      </div>
      <div class="edit-workspace">
        <div class="edit-canvas-wrap" ref={wrapRef}>
          {!loaded && <div class="edit-loading">加载编辑画布…</div>}
          <div
            class="edit-canvas-stage"
            ref={stageRef}
            style={stageStyle}
            onPointerMove={onStagePointerMove}
            onPointerUp={onStagePointerUp}
            onPointerCancel={onStagePointerUp}
          >
            <canvas
              ref={displayRef}
              class={`edit-canvas tool-${activeTool}`}
              style={{ width: '100%', height: '100%' }}
              onPointerDown={onCanvasPointerDown}
              onDblClick={addLayer}
            />
            {activeTool === 'crop' && cropRect && cropRect.w > 0 && cropRect.h > 0 && (
              <div
                class="edit-crop-rect"
                style={{ left: `${cropRect.x * s}px`, top: `${cropRect.y * s}px`, width: `${cropRect.w * s}px`, height: `${cropRect.h * s}px` }}
                onPointerDown={onCropPointerDown}
              />
            )}
            {textLayers.map((layer) => {
              const interactive = activeTool === 'text';
              const editing = layer === editingLayer;
              let cls = 'edit-text-wrap';
              if (interactive) cls += ' is-interactive';
              if (layer.id === selectedLayerId) cls += ' is-selected';
              const fontSize = Math.max(12, layer.size * s);
              return (
                <div
                  key={layer.id}
                  class={cls}
                  style={{ left: `${layer.x * s}px`, top: `${layer.y * s}px`, color: layer.color, fontSize: `${fontSize}px` }}
                >
                  {interactive && (
                    <span class="edit-text-drag" title="拖动移动文字" onPointerDown={(e) => onLayerPointerDown(e, layer, true)} />
                  )}
                  {editing ? (
                    <input
                      class="edit-inline-text is-editing"
                      placeholder="输入文字…"
                      spellcheck={false}
                      value={layer.text}
                      style={{ minWidth: `${Math.max(80, layer.size * s * 2)}px`, fontSize: 'inherit', color: 'inherit' }}
                      onInput={(e) => {
                        updateLayer(layer.id, { text: e.currentTarget.value });
                        markUnsaved();
                      }}
                      onKeyDown={(e) => e.key === 'Enter' && endLayerEdit()}
                      onBlur={() => onFieldBlur(layer.id)}
                    />
                  ) : (
                    <button
                      type="button"
                      class={interactive ? 'edit-text-layer is-interactive' : 'edit-text-layer'}
                      style={{ fontSize: 'inherit', color: 'inherit' }}
                      onPointerDown={(e) => onLayerPointerDown(e, layer, false)}
                    >
                      {layer.text || '\u00a0'}
                    </button>
                  )}
                </div>
              );
            })}
          </div>
        </div>
        <div
          class="edit-float-panel"
          role="dialog"
          aria-label="工具设置"
          onMouseDown={onPanelMouseDown}
          onMouseUp={onPanelMouseUp}
        >
          <div class="edit-panel-meta">{sizeText}</div>
          <div class="edit-panel-body edit-panel-inline">
            {activeTool === 'crop' && (
              <>
                <p class="edit-hint">拖拽新建选区；拖动裁剪框可移动位置</p>
                <div class="edit-row">
                  <button type="button" onClick={() => replaceWith((pic) => rotateCanvas(pic, -1))}>
                    向左旋转
                  </button>
                  <button type="button" onClick={() => replaceWith((pic) => rotateCanvas(pic, 1))}>
                    向右旋转
                  </button>
                  <button type="button" class="edit-apply" disabled={!cropReady} onClick={applyCrop}>
                    应用裁剪
                  </button>
                </div>
              </>
            )}
            {activeTool === 'resize' && (
              <>
                <label class="edit-field-sm">
                  宽度
                  <input type="number" min={1} value={resizeWidth || ''} onInput={(e) => typeSize(e.currentTarget, 'w')} />
                </label>
                <label class="edit-field-sm">
                  高度
                  <input type="number" min={1} value={resizeHeight || ''} onInput={(e) => typeSize(e.currentTarget, 'h')} />
                </label>
                <label class="edit-check">
                  <input type="checkbox" checked={lockAspect} onChange={(e) => setLockAspect(e.currentTarget.checked)} />
                  锁定比例
                </label>
                <button type="button" class="edit-apply" onClick={applyResize}>
                  应用尺寸
                </button>
              </>
            )}
            {activeTool === 'text' &&
              (editingLayer ? (
                <>
                  <p class="edit-hint">左侧手柄拖动位置；Enter 完成，Esc 取消空文字</p>
                  <label class="edit-field-sm">
                    字号
                    <input
                      type="number"
                      min={8}
                      max={400}
                      value={textSize}
                      onInput={(e) => {
                        const size = Number(e.currentTarget.value) || 36;
                        setTextSize(size);
                        updateLayer(editingLayer.id, { size });
                        markUnsaved();
                      }}
                    />
                  </label>
                  <label class="edit-field-color">
                    颜色
                    <input
                      type="color"
                      value={textColor}
                      onInput={(e) => {
                        const color = e.currentTarget.value;
                        setTextColor(color);
                        updateLayer(editingLayer.id, { color });
                        markUnsaved();
                      }}
                    />
                  </label>
                </>
              ) : (
                <p class="edit-hint">双击空白处添加；拖动文字可移动；点击可再编辑</p>
              ))}
            {activeTool === 'erase' && (
              <>
                <p class="edit-hint">按住拖动擦除（透明；JPEG 导出时为白底）</p>
                <Slider label={`笔刷 ${brushSize}px`} min={4} max={120} step={1} value={brushSize} onChange={setBrushSize} />
              </>
            )}
            {activeTool === 'filter' && (
              <div class="edit-filter-grid">
                {COLOR_FILTERS.map((f) => (
                  <button
                    key={f.id}
                    type="button"
                    class={f.id === activeFilter ? 'active' : undefined}
                    onClick={() => chooseFilter(f.id)}
                  >
                    {f.label}
                  </button>
                ))}
              </div>
            )}
            {activeTool === 'compress' && (
              <>
                <label class="edit-field-sm">
                  格式
                  <select value={exportFormat} onChange={(e) => setExportFormat(e.currentTarget.value)}>
                    {EXPORT_FORMATS.map((f) => (
                      <option key={f.mime} value={f.mime}>
                        {f.label}
                      </option>
                    ))}
                  </select>
                </label>
                {exportFormat !== 'image/png' && (
                  <Slider
                    label={`质量 ${Math.round(exportQuality * 100)}%`}
                    min={0.1}
                    max={1}
                    step={0.01}
                    value={exportQuality}
                    onChange={setExportQuality}
                  />
                )}
                <span>{`预估：${sizeEstimate}`}</span>
                <button type="button" class="edit-apply" onClick={() => void save()}>
                  压缩并另存为
                </button>
              </>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}

export function EditToolbar({ active, onChange }: { active: EditToolId; onChange: (id: EditToolId) => void }) {
  return (
    <div class="edit-toolbar" role="toolbar" aria-label="编辑工具">
      {EDIT_TOOLS.map(({ id, label, icon: Icon }) => (
        <button
          key={id}
          type="button"
          class={id === active ? 'edit-tool-btn active' : 'edit-tool-btn'}
          onClick={() => onChange(id)}
        >
          <Icon size={22} />
          <span>{label}</span>
        </button>
      ))}
    </div>
  );
}

interface SliderProps {
  label: string;
  min: number;
  max: number;
  step: number;
  value: number;
  onChange: (value: number) => void;
}

function Slider({ label, onChange, ...range }: SliderProps) {
  return (
    <label class="edit-field-grow">
      {label}
      <input type="range" {...range} onInput={(e) => onChange(Number(e.currentTarget.value))} />
    </label>
  );
}
