// The picture editor's state as one record, and the one function that changes it. The canvases
// the editor works on are not part of it: they are changed by the plain functions of editCanvas.
import type { ColorFilterId, CropRect, TextLayer } from './editCanvas';
import { isBlankLayer } from './editCanvas';

export type EditToolId = 'crop' | 'resize' | 'text' | 'erase' | 'filter' | 'compress';

/** The tool panel's own choices. */
export interface EditOptions {
  lockAspect: boolean;
  /** Size and colour of the next text layer, and of the one being edited. */
  textSize: number;
  textColor: string;
  brushSize: number;
  exportFormat: string;
  exportQuality: number;
}

export interface EditState extends EditOptions {
  loaded: boolean;
  tool: EditToolId;
  /** The working picture's size, once it has been drawn. */
  picSize: { w: number; h: number } | null;
  /** Display pixels per picture pixel. */
  displayScale: number;
  resizeWidth: number;
  resizeHeight: number;
  sizeEstimate: string;
  cropRect: CropRect | null;
  layers: TextLayer[];
  selectedLayerId: string | null;
  filter: ColorFilterId;
  unsaved: boolean;
  canUndo: boolean;
}

// The one empty list, so that emptying an empty list is no change that re-runs the size estimate.
export const NO_LAYERS: TextLayer[] = [];

export const INITIAL_EDIT_STATE: EditState = {
  loaded: false,
  tool: 'crop',
  picSize: null,
  displayScale: 1,
  resizeWidth: 0,
  resizeHeight: 0,
  lockAspect: true,
  textSize: 36,
  textColor: '#ffffff',
  brushSize: 24,
  exportFormat: 'image/jpeg',
  exportQuality: 0.82,
  sizeEstimate: '--',
  cropRect: null,
  layers: NO_LAYERS,
  selectedLayerId: null,
  filter: 'none',
  unsaved: false,
  canUndo: false,
};

export type EditAction =
  /** A picture is loaded into a fresh working canvas. */
  | { type: 'loaded' }
  | { type: 'loadFailed' }
  /** The working picture was drawn; the display scale only when the area could be measured. */
  | { type: 'drawn'; width: number; height: number; displayScale?: number }
  /** The picture was changed where nothing else records it. */
  | { type: 'changed' }
  | { type: 'undoPushed' }
  /** A new working picture (crop, turn, resize): no filter, selection or text on it yet. */
  | { type: 'replaced' }
  | { type: 'undone'; left: boolean }
  | { type: 'saved' }
  | { type: 'tool'; tool: EditToolId }
  | { type: 'filter'; filter: ColorFilterId }
  | { type: 'crop'; rect: CropRect | null }
  | { type: 'addLayer'; layer: TextLayer }
  | { type: 'selectLayer'; layer: TextLayer }
  /** A change by the user: text, place, or size and colour from the panel, which follows them. */
  | { type: 'updateLayer'; id: string; change: Partial<Omit<TextLayer, 'id'>> }
  /** The layers are gone: drawn into the picture or discarded. */
  | { type: 'clearLayers' }
  /** Commit and cancel alike: a blank selected layer goes, one with text stays as it is. */
  | { type: 'endLayerEdit' }
  /** A size typed in one resize field; `ratio` (other side per this one) when the picture is there. */
  | { type: 'resizeTyped'; axis: 'w' | 'h'; value: number; ratio: number | null }
  | { type: 'options'; change: Partial<EditOptions> }
  | { type: 'estimate'; text: string };

/** `state` with `change` applied; the same record when nothing in it differs. */
function patch(state: EditState, change: Partial<EditState>): EditState {
  for (const key in change) {
    const k = key as keyof EditState;
    if (change[k] !== state[k]) return { ...state, ...change };
  }
  return state;
}

const layerList = (layers: TextLayer[]) => (layers.length === 0 ? NO_LAYERS : layers);

const NO_TEXT = { layers: NO_LAYERS, selectedLayerId: null };

export function editReducer(state: EditState, action: EditAction): EditState {
  switch (action.type) {
    case 'loaded':
      return patch(state, { ...NO_TEXT, canUndo: false, unsaved: false, loaded: true });
    case 'loadFailed':
      return patch(state, { loaded: false });
    case 'drawn': {
      const { width, height, displayScale = state.displayScale } = action;
      const same = state.picSize?.w === width && state.picSize.h === height;
      return patch(state, {
        picSize: same ? state.picSize : { w: width, h: height },
        resizeWidth: width,
        resizeHeight: height,
        displayScale,
      });
    }
    case 'changed':
      return patch(state, { unsaved: true });
    case 'undoPushed':
      return patch(state, { canUndo: true, unsaved: true });
    case 'replaced':
      return patch(state, { ...NO_TEXT, filter: 'none', cropRect: null });
    case 'undone':
      return patch(state, { ...NO_TEXT, filter: 'none', canUndo: action.left, unsaved: action.left });
    case 'saved':
      return patch(state, { canUndo: false, unsaved: false });
    case 'tool':
      return patch(state, { tool: action.tool });
    case 'filter':
      return patch(state, { filter: action.filter });
    case 'crop':
      return patch(state, { cropRect: action.rect });
    case 'addLayer':
      return editReducer(patch(state, { layers: [...state.layers, action.layer], unsaved: true }), {
        type: 'selectLayer',
        layer: action.layer,
      });
    case 'selectLayer': {
      const { id, size, color } = action.layer;
      return patch(state, { selectedLayerId: id, textSize: size, textColor: color });
    }
    case 'updateLayer': {
      const { id, change } = action;
      const layers = layerList(state.layers.map((l) => (l.id === id ? { ...l, ...change } : l)));
      return patch(state, {
        layers,
        unsaved: true,
        textSize: change.size ?? state.textSize,
        textColor: change.color ?? state.textColor,
      });
    }
    case 'clearLayers':
      return patch(state, NO_TEXT);
    case 'endLayerEdit': {
      const id = state.selectedLayerId;
      if (id === null) return state;
      const layer = state.layers.find((l) => l.id === id);
      const layers = layer && isBlankLayer(layer) ? layerList(state.layers.filter((l) => l.id !== id)) : state.layers;
      return patch(state, { layers, selectedLayerId: null });
    }
    case 'resizeTyped': {
      const { axis, value, ratio } = action;
      const other = state.lockAspect && ratio !== null ? Math.max(1, Math.round(value * ratio)) : undefined;
      const [typed, linked] = axis === 'w' ? (['resizeWidth', 'resizeHeight'] as const) : (['resizeHeight', 'resizeWidth'] as const);
      return patch(state, other === undefined ? { [typed]: value } : { [typed]: value, [linked]: other });
    }
    case 'options':
      return patch(state, action.change);
    case 'estimate':
      return patch(state, { sizeEstimate: action.text });
  }
}
