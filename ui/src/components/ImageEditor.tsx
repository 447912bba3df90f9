// The in-place picture editor: the full-resolution picture in a working canvas, shown scaled down
// in a display canvas, with text in movable layers above it until they are drawn in.
import type { JSX } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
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
import { INITIAL_EDIT_STATE, editReducer, type EditOptions, type EditToolId } from '../editState';
import { useLiveReducer } from '../hooks/useLiveReducer';
import { useWindowKeyDown } from '../hooks/useWindowKeyDown';
import * as Icons from '../icons';
import { baseName } from '../media';
import { saveBytesAs } from '../shell';
import type { Point } from '../types';

const EDIT_TOOLS: { id: EditToolId; label: string; icon: (p: Icons.IconProps) => JSX.Element }[] = [
  { id: 'crop', label: '裁剪旋转', icon: Icons.CropIcon },
  { id: 'resize', label: '修改尺寸', icon: Icons.ResizeIcon },
  { id: 'text', label: '添加文字', icon: Icons.TextIcon },
  { id: 'erase', label: '涂抹消除', icon: Icons.EraseIcon },
  { id: 'filter', label: '色彩滤镜', icon: Icons.FilterIcon },
  { id: 'compress', label: '图片压缩', icon: Icons.CompressIcon },
];

const COLOR_FILTERS: { id: ColorFilterId; label: string }[] = [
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

const UNDO_DEPTH = 12;

const EXIT_CONFIRM = '有未保存的修改，确定退出编辑？';

/** The pointer's work in progress on the picture: one at a time. */
type Gesture =
  | { kind: 'newCrop'; start: Point }
  | { kind: 'moveCrop'; start: Point; rect: CropRect }
  | { kind: 'erase' }
  | { kind: 'moveText'; id: string; start: Point; origin: Point; moved: boolean };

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
  // The picture being edited, the one the colour filters start from, and earlier pictures to undo to.
  const work = useRef<HTMLCanvasElement | null>(null);
  const filterBase = useRef<HTMLCanvasElement | null>(null);
  const undoStack = useRef<HTMLCanvasElement[]>([]);
  const gesture = useRef<Gesture | null>(null);
  // A press that must not end the edit of a text layer when its field loses the focus.
  const keepEditing = useRef(false);
  // Handlers read `live.current`, which already holds the result of an earlier step of their action.
  const [live, dispatch] = useLiveReducer(editReducer, INITIAL_EDIT_STATE);
  const edit = live.current;
  const { tool, picSize, cropRect, layers, selectedLayerId } = edit;

  const sizeText = picSize ? `${picSize.w} × ${picSize.h}` : '';
  const editingLayer = tool === 'text' ? layers.find((l) => l.id === selectedLayerId) : undefined;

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
    const wrap = wrapRef.current;
    dispatch({
      type: 'drawn',
      width: pic.width,
      height: pic.height,
      displayScale: wrap ? Math.min(1, (wrap.clientWidth - 24) / pic.width, (wrap.clientHeight - 24) / pic.height) : undefined,
    });
  };

  const pushUndo = () => {
    if (!work.current) return;
    const stack = undoStack.current;
    stack.push(cloneCanvas(work.current));
    if (stack.length > UNDO_DEPTH) stack.shift();
    dispatch({ type: 'undoPushed' });
  };

  /** Draws the text layers into the picture; whether there was any text to draw. */
  const flattenText = (): boolean => {
    const solid = live.current.layers.filter((l) => !isBlankLayer(l));
    dispatch({ type: 'clearLayers' });
    const pic = work.current;
    if (!pic || solid.length === 0) return false;
    drawTextLayers(context2d(pic), solid);
    filterBase.current = cloneCanvas(pic);
    dispatch({ type: 'changed' });
    redraw();
    return true;
  };

  const composeWithText = (with_: readonly TextLayer[]): HTMLCanvasElement | null => {
    if (!work.current) return null;
    const out = cloneCanvas(work.current);
    drawTextLayers(context2d(out), with_);
    return out;
  };

  /** A new working picture, and the filters start from it. */
  const setWork = (canvas: HTMLCanvasElement) => {
    work.current = canvas;
    filterBase.current = cloneCanvas(canvas);
  };

  const replaceWork = (canvas: HTMLCanvasElement) => {
    pushUndo();
    setWork(canvas);
    dispatch({ type: 'replaced' });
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
          setWork(pic);
          undoStack.current = [];
          dispatch({ type: 'loaded' });
          redraw();
        });
      },
      () => current && dispatch({ type: 'loadFailed' }),
    );
    return () => {
      current = false;
    };
  }, [src]);

  // The size estimate, 200 ms after the last change; a newer change discards an older result.
  const { exportFormat, exportQuality, unsaved } = edit;
  useEffect(() => {
    if (tool !== 'compress' || !work.current) return;
    let current = true;
    const timer = setTimeout(() => {
      let image: HTMLCanvasElement | null;
      try {
        image = composeWithText(live.current.layers) ?? work.current;
      } catch {
        return;
      }
      if (!image) return;
      estimateEncodedSize(image, exportFormat, exportQuality).then(
        (n) => current && dispatch({ type: 'estimate', text: formatBytes(n) }),
        () => {},
      );
    }, 200);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [tool, exportFormat, exportQuality, unsaved, sizeText, layers]);

  // Text layers.
  const focusLayerField = () =>
    nextTick(() => {
      const field = stageRef.current?.querySelector<HTMLInputElement>('.edit-inline-text');
      field?.focus();
      field?.select();
    });

  const selectLayer = (layer: TextLayer) => {
    dispatch({ type: 'selectLayer', layer });
    focusLayerField();
  };

  const updateLayer = (id: string, change: Partial<Omit<TextLayer, 'id'>>) => dispatch({ type: 'updateLayer', id, change });
  const endLayerEdit = () => dispatch({ type: 'endLayerEdit' });

  const addLayer = (e: MouseEvent) => {
    if (live.current.tool !== 'text' || !work.current) return;
    const p = toImageCoords(e.clientX, e.clientY);
    const { textSize: size, textColor: color } = live.current;
    dispatch({ type: 'addLayer', layer: { id: newTextLayerId(), x: p.x, y: p.y, text: '', size, color } });
    focusLayerField();
  };

  const onLayerPointerDown = (e: PointerEvent, layer: TextLayer, fromHandle: boolean) => {
    if (live.current.tool !== 'text' || !work.current) return;
    e.preventDefault();
    e.stopPropagation();
    keepEditing.current = true;
    const start = toImageCoords(e.clientX, e.clientY);
    gesture.current = { kind: 'moveText', id: layer.id, start, origin: { x: layer.x, y: layer.y }, moved: false };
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
  const eraseAt = (p: Point) => {
    const ctx = context2d(work.current!);
    ctx.globalCompositeOperation = 'destination-out';
    ctx.beginPath();
    ctx.arc(p.x, p.y, live.current.brushSize / 2, 0, Math.PI * 2);
    ctx.fill();
    ctx.globalCompositeOperation = 'source-over';
  };

  const onCanvasPointerDown = (e: PointerEvent) => {
    if (!work.current) return;
    const canvas = e.currentTarget as HTMLCanvasElement;
    const now = live.current.tool;
    if (now === 'crop') {
      const p = toImageCoords(e.clientX, e.clientY);
      dispatch({ type: 'crop', rect: { x: p.x, y: p.y, w: 0, h: 0 } });
      gesture.current = { kind: 'newCrop', start: p };
      canvas.setPointerCapture?.(e.pointerId);
    } else if (now === 'text') {
      endLayerEdit();
    } else if (now === 'erase') {
      attempt(() => {
        flattenText();
        gesture.current = { kind: 'erase' };
        pushUndo();
        eraseAt(toImageCoords(e.clientX, e.clientY));
        redraw();
        canvas.setPointerCapture?.(e.pointerId);
      });
    }
  };

  const onCropPointerDown = (e: PointerEvent) => {
    const rect = live.current.cropRect;
    if (!rect || !work.current) return;
    e.stopPropagation();
    gesture.current = { kind: 'moveCrop', start: toImageCoords(e.clientX, e.clientY), rect: { ...rect } };
    (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
  };

  const onStagePointerMove = (e: PointerEvent) => {
    const pic = work.current;
    const g = gesture.current;
    if (!pic || !g) return;
    const p = toImageCoords(e.clientX, e.clientY);
    if (g.kind === 'newCrop') {
      const { start } = g;
      const rect = { x: Math.min(start.x, p.x), y: Math.min(start.y, p.y), w: Math.abs(p.x - start.x), h: Math.abs(p.y - start.y) };
      dispatch({ type: 'crop', rect });
    } else if (g.kind === 'moveCrop') {
      const { rect, start } = g;
      const x = clamp(rect.x + p.x - start.x, 0, Math.max(0, pic.width - rect.w));
      const y = clamp(rect.y + p.y - start.y, 0, Math.max(0, pic.height - rect.h));
      dispatch({ type: 'crop', rect: { ...rect, x, y } });
    } else if (g.kind === 'erase') {
      eraseAt(p);
      dispatch({ type: 'changed' });
      paint();
    } else {
      const dx = p.x - g.start.x;
      const dy = p.y - g.start.y;
      if (!g.moved && Math.hypot(dx, dy) < 2) return;
      g.moved = true;
      updateLayer(g.id, { x: clamp(g.origin.x + dx, 0, pic.width - 4), y: clamp(g.origin.y + dy, 0, pic.height - 4) });
    }
  };

  const onStagePointerUp = (e: PointerEvent) => {
    const g = gesture.current;
    gesture.current = null;
    if (g?.kind !== 'moveText') return;
    (e.target as Element).releasePointerCapture?.(e.pointerId);
    if (g.moved) {
      keepEditing.current = false;
      if (g.id === live.current.selectedLayerId) focusLayerField();
    } else {
      const layer = live.current.layers.find((l) => l.id === g.id);
      if (layer) selectLayer(layer);
    }
  };

  // Tools.
  const switchTool = (id: EditToolId) =>
    attempt(() => {
      endLayerEdit();
      if (live.current.tool === 'text' && id !== 'text') {
        if (live.current.layers.some((l) => !isBlankLayer(l))) pushUndo();
        flattenText();
      }
      dispatch({ type: 'tool', tool: id });
      if (id === 'filter' && work.current) {
        filterBase.current = cloneCanvas(work.current);
        dispatch({ type: 'filter', filter: 'none' });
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
    const ratio = pic ? (axis === 'w' ? pic.height / pic.width : pic.width / pic.height) : null;
    dispatch({ type: 'resizeTyped', axis, value: v, ratio });
  };

  const applyResize = () =>
    attempt(() => {
      flattenText();
      const { resizeWidth: w, resizeHeight: h } = live.current;
      if (work.current && w >= 1 && h >= 1) replaceWork(resizeCanvas(work.current, w, h));
    });

  const chooseFilter = (f: ColorFilterId) =>
    attempt(() => {
      flattenText();
      const base = filterBase.current;
      if (!base) return;
      const before = live.current.filter;
      dispatch({ type: 'filter', filter: f });
      if (f === 'none') {
        work.current = cloneCanvas(base);
      } else {
        if (before === 'none') pushUndo();
        work.current = applyColorFilter(base, f);
        dispatch({ type: 'changed' });
      }
      redraw();
    });

  const undo = () =>
    attempt(() => {
      const prev = undoStack.current.pop();
      if (!prev) return;
      setWork(prev);
      dispatch({ type: 'undone', left: undoStack.current.length > 0 });
      redraw();
    });

  const save = async () => {
    const { tool: now, exportFormat: format, exportQuality: quality } = live.current;
    const type = now === 'compress' ? format : 'image/png';
    let bytes: Uint8Array;
    try {
      const image = composeWithText(live.current.layers);
      if (!image) return;
      bytes = new Uint8Array(await (await encodeCanvas(image, type, now === 'compress' ? quality : undefined)).arrayBuffer());
      if (!(await saveBytesAs(editFileName(baseName(path), type), bytes, [extensionForMime(type)]))) return;
    } catch {
      // A failed encoding or write changes nothing: the changes stay unsaved and undoable.
      return;
    }
    attempt(() => {
      const pending = live.current.layers;
      if (pending.some((l) => !isBlankLayer(l))) {
        setWork(composeWithText(pending)!);
        dispatch({ type: 'clearLayers' });
        redraw();
      }
    });
    dispatch({ type: 'saved' });
    undoStack.current = [];
  };

  const exit = () => {
    if (live.current.unsaved && !window.confirm(EXIT_CONFIRM)) return;
    onExit();
  };

  // Escape, and only Escape, while the editor is shown; the shell's own keys are off meanwhile.
  useWindowKeyDown((e) => {
    if (e.key !== 'Escape') return;
    e.preventDefault();
    e.stopPropagation();
    if (live.current.cropRect) dispatch({ type: 'crop', rect: null });
    else if (live.current.selectedLayerId !== null) endLayerEdit();
    else exit();
  }, true);

  const setOptions = (change: Partial<EditOptions>) => dispatch({ type: 'options', change });

  const onPanelMouseDown = () => {
    if (editingLayer) keepEditing.current = true;
  };
  const onPanelMouseUp = () => {
    if (editingLayer) focusLayerField();
  };

  const s = edit.displayScale;
  const stageStyle = { width: `${(picSize?.w ?? 1) * s}px`, height: `${(picSize?.h ?? 1) * s}px` };

  return (
    <div class="image-editor">
      <div class="edit-bar-top">
        <EditToolbar active={tool} onChange={switchTool} />
        <div class="edit-bar-actions">
          <button type="button" class="edit-action-btn" title="撤销" disabled={!edit.canUndo} onClick={undo}>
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
          {!edit.loaded && <div class="edit-loading">加载编辑画布…</div>}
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
              class={`edit-canvas tool-${tool}`}
              style={{ width: '100%', height: '100%' }}
              onPointerDown={onCanvasPointerDown}
              onDblClick={addLayer}
            />
            {tool === 'crop' && cropRect && cropRect.w > 0 && cropRect.h > 0 && (
              <div
                class="edit-crop-rect"
                style={{ left: `${cropRect.x * s}px`, top: `${cropRect.y * s}px`, width: `${cropRect.w * s}px`, height: `${cropRect.h * s}px` }}
                onPointerDown={onCropPointerDown}
              />
            )}
            {layers.map((layer) => {
              const interactive = tool === 'text';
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
                      onInput={(e) => updateLayer(layer.id, { text: e.currentTarget.value })}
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
            {tool === 'crop' && (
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
            {tool === 'resize' && (
              <>
                <label class="edit-field-sm">
                  宽度
                  <input type="number" min={1} value={edit.resizeWidth || ''} onInput={(e) => typeSize(e.currentTarget, 'w')} />
                </label>
                <label class="edit-field-sm">
                  高度
                  <input type="number" min={1} value={edit.resizeHeight || ''} onInput={(e) => typeSize(e.currentTarget, 'h')} />
                </label>
                <label class="edit-check">
                  <input type="checkbox" checked={edit.lockAspect} onChange={(e) => setOptions({ lockAspect: e.currentTarget.checked })} />
                  锁定比例
                </label>
                <button type="button" class="edit-apply" onClick={applyResize}>
                  应用尺寸
                </button>
              </>
            )}
            {tool === 'text' &&
              (editingLayer ? (
                <>
                  <p class="edit-hint">左侧手柄拖动位置；Enter 完成，Esc 取消空文字</p>
                  <label class="edit-field-sm">
                    字号
                    <input
                      type="number"
                      min={8}
                      max={400}
                      value={edit.textSize}
                      onInput={(e) => updateLayer(editingLayer.id, { size: Number(e.currentTarget.value) || 36 })}
                    />
                  </label>
                  <label class="edit-field-color">
                    颜色
                    <input
                      type="color"
                      value={edit.textColor}
                      onInput={(e) => updateLayer(editingLayer.id, { color: e.currentTarget.value })}
                    />
                  </label>
                </>
              ) : (
                <p class="edit-hint">双击空白处添加；拖动文字可移动；点击可再编辑</p>
              ))}
            {tool === 'erase' && (
              <>
                <p class="edit-hint">按住拖动擦除（透明；JPEG 导出时为白底）</p>
                <Slider
                  label={`笔刷 ${edit.brushSize}px`}
                  min={4}
                  max={120}
                  step={1}
                  value={edit.brushSize}
                  onChange={(brushSize) => setOptions({ brushSize })}
                />
              </>
            )}
            {tool === 'filter' && (
              <div class="edit-filter-grid">
                {COLOR_FILTERS.map((f) => (
                  <button
                    key={f.id}
                    type="button"
                    class={f.id === edit.filter ? 'active' : undefined}
                    onClick={() => chooseFilter(f.id)}
                  >
                    {f.label}
                  </button>
                ))}
              </div>
            )}
            {tool === 'compress' && (
              <>
                <label class="edit-field-sm">
                  格式
                  <select value={exportFormat} onChange={(e) => setOptions({ exportFormat: e.currentTarget.value })}>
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
                    onChange={(exportQuality) => setOptions({ exportQuality })}
                  />
                )}
                <span>{`预估：${edit.sizeEstimate}`}</span>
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

function EditToolbar({ active, onChange }: { active: EditToolId; onChange: (id: EditToolId) => void }) {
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
